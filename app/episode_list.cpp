#include "app/episode_list.h"

#include "platform/text_codec.h"

#include <QAbstractItemView>
#include <QFrame>
#include <QListView>
#include <QScreen>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStringListModel>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

namespace morvane {

namespace {

// Styles that open the list as a menu show every entry; ten at a time, with a scroll bar.
class ListPopupStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == QStyle::SH_ComboBox_Popup)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace

EpisodeList::EpisodeList(QWidget *parent) : QComboBox(parent), titles_(new QStringListModel(this))
{
    // A plain list of texts: filling it does not build an item object per row.
    setModel(titles_);
    setEditable(false);
    setMaxVisibleItems(10);
    auto *popupStyle = new ListPopupStyle;
    popupStyle->setParent(this);
    setStyle(popupStyle);
    // Every row is one line of plain text: the view need not ask each one for its height.
    if (auto *list = qobject_cast<QListView *>(view()))
        list->setUniformItemSizes(true);
    view()->setTextElideMode(Qt::ElideRight);

    const auto changed = [this] { rowWidth_ = -1; };
    QAbstractItemModel *titles = titles_;
    connect(titles, &QAbstractItemModel::rowsInserted, this, changed);
    connect(titles, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(titles, &QAbstractItemModel::dataChanged, this, changed);
    connect(titles, &QAbstractItemModel::modelReset, this, changed);
    connect(titles, &QAbstractItemModel::layoutChanged, this, changed);
}

int EpisodeList::rowWidth()
{
    if (rowWidth_ >= 0)
        return rowWidth_;
    // The rows differ only in their text: the widest text makes the widest row, and only that
    // row goes through the delegate for its margins.
    QAbstractItemView *list = view();
    const QFontMetrics metrics(list->font());
    int widest = -1, widestAdvance = -1;
    for (int row = 0, n = count(); row < n; ++row) {
        const int advance = metrics.horizontalAdvance(itemText(row));
        if (advance > widestAdvance) {
            widestAdvance = advance;
            widest = row;
        }
    }
    rowWidth_ =
        widest < 0 ? 0 : list->sizeHintForIndex(model()->index(widest, modelColumn())).width();
    return rowWidth_;
}

QStringList EpisodeTitles(const RSSItems &items)
{
    // A long list is decoded in up to four parts at once: at start-up the window waits for the
    // last of them (about 0.4 us a title).
    constexpr std::size_t kPart = 2048;
    const std::size_t n = items.size();
    QStringList titles(static_cast<qsizetype>(n));
    QString *const out = titles.data();
    const auto decode = [&items, out](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            out[i] = FromAnsi(items[i].title);
    };
    // No more parts than processors: on a small machine a part beyond them only waits its turn.
    const std::size_t processors = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t parts = std::clamp<std::size_t>(n / kPart, 1, std::min<std::size_t>(4, processors));
    std::vector<std::thread> helpers;
    for (std::size_t p = 1; p < parts; ++p) {
        try {
            helpers.emplace_back(decode, n * p / parts, n * (p + 1) / parts);
        } catch (const std::system_error &) {
            // No thread to be had: this one does that part too.
            decode(n * p / parts, n * (p + 1) / parts);
        }
    }
    decode(0, n / parts);
    for (std::thread &helper : helpers)
        helper.join();
    return titles;
}

void EpisodeList::setTitles(const QStringList &titles)
{
    titles_->setStringList(titles);
}

void EpisodeList::paintEvent(QPaintEvent *)
{
    // As QComboBox paints itself, but a title wider than the box ends in an ellipsis: the style
    // would cut it off mid-character at the arrow.
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect field =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // The label leaves a pixel on either side, and the icon's room, when there is an icon.
    int room = field.width() - 2;
    if (!option.currentIcon.isNull())
        room -= option.iconSize.width() + 4;
    option.currentText = option.fontMetrics.elidedText(option.currentText, Qt::ElideRight, room);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void EpisodeList::showPopup()
{
    QAbstractItemView *list = view();
    int width = rowWidth() + list->verticalScrollBar()->sizeHint().width() +
                2 * list->frameGeometry().x() + 8;
    // Qt cuts the popup at the screen's edge, not the list in it: a wider list would run its
    // rows and its scroll bar off the screen instead of ending the titles in an ellipsis.
    if (const QScreen *shownOn = screen()) {
        const auto *popup = qobject_cast<const QFrame *>(list->parentWidget());
        const int frame = popup ? 2 * popup->frameWidth() : 0;
        width = std::min(width, shownOn->availableGeometry().width() - frame);
    }
    list->setMinimumWidth(width);
    QComboBox::showPopup();
}

} // namespace morvane
