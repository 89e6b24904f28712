#include "window/episode_list.h"

#include "platform/text_codec.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFrame>
#include <QListView>
#include <QPixmap>
#include <QProxyStyle>
#include <QScreen>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QStylePainter>

#include <algorithm>
#include <cstddef>
#include <utility>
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

EpisodeList::EpisodeList(QWidget *parent) : QComboBox(parent), titles_(new EpisodeTitleModel(this))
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
    connect(titles, &QAbstractItemModel::dataChanged, this,
            [changed](const QModelIndex &, const QModelIndex &, const QList<int> &roles) {
                // A mark's icon, tooltip or name leaves the rows as wide as they were.
                if (roles.isEmpty() || roles.contains(Qt::DisplayRole))
                    changed();
            });
    connect(titles, &QAbstractItemModel::modelReset, this, changed);
    connect(titles, &QAbstractItemModel::layoutChanged, this, changed);
}

namespace {

// The width of a title as the sum of its characters' own widths, read from its UTF-8 bytes:
// a close guess at its shaped width for a fraction of the cost. Kerning and shaping only narrow
// these titles' texts, so the guess errs on the wide side; `kSlack` covers a font that does not.
class WidthGuess
{
public:
    explicit WidthGuess(const QFontMetrics &metrics) : metrics_(metrics)
    {
        for (char16_t c = 0; c < 0x80; ++c)
            ascii_[c] = metrics.horizontalAdvance(QChar(c));
    }

    int operator()(QByteArrayView utf8)
    {
        const auto *p = reinterpret_cast<const unsigned char *>(utf8.data());
        const auto *const end = p + utf8.size();
        int width = 0;
        while (p < end) {
            const unsigned char b = *p;
            if (b < 0x80) {
                width += ascii_[b];
                ++p;
                continue;
            }
            const int length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
            char32_t c = 0xFFFD;
            if (length > 1 && end - p >= length) {
                c = b & (0x7F >> length);
                for (int k = 1; k < length; ++k)
                    c = (c << 6) | (p[k] & 0x3F);
            }
            p += length > 1 && end - p >= length ? length : 1;
            width += advance(c);
        }
        return width;
    }

    static constexpr int kSlack = 2;

private:
    int advance(char32_t c)
    {
        if (c > 0xFFFF)
            return metrics_.horizontalAdvance(QString::fromUcs4(&c, 1));
        if (bmp_.empty())
            bmp_.assign(0x10000, -1);
        int &known = bmp_[c];
        if (known < 0)
            known = metrics_.horizontalAdvance(QChar(char16_t(c)));
        return known;
    }

    const QFontMetrics &metrics_;
    int ascii_[0x80] = {};
    std::vector<int> bmp_; // by code point; -1 until asked
};

} // namespace

int EpisodeList::rowWidth()
{
    if (rowWidth_ >= 0)
        return rowWidth_;
    // The rows differ only in their text: the widest text makes the widest row, and only that
    // row goes through the delegate for its margins. Shaping every title took most of a long
    // list's first opening; the guesses put the few that can be the widest first, and shaping
    // stops at the first guess that cannot beat the widest shaped so far.
    QAbstractItemView *list = view();
    const QFontMetrics metrics(list->font());
    const QList<QByteArray> &titles = titles_->titles();
    WidthGuess guess(metrics);
    std::vector<std::pair<int, int>> byGuess; // guessed width, row
    byGuess.reserve(std::size_t(titles.size()));
    for (int row = 0, n = int(titles.size()); row < n; ++row)
        byGuess.emplace_back(guess(titles[row]), row);
    const auto wider = [](const auto &a, const auto &b) { return a.first > b.first; };
    int widest = -1, widestAdvance = -1;
    // Sorted a slice at a time: a long list of alike titles rarely needs more than the first.
    std::size_t sorted = 0;
    for (std::size_t i = 0; i < byGuess.size(); ++i) {
        if (i == sorted) {
            sorted = std::min(byGuess.size(), sorted + 64);
            std::partial_sort(byGuess.begin() + std::ptrdiff_t(i),
                              byGuess.begin() + std::ptrdiff_t(sorted), byGuess.end(), wider);
        }
        if (byGuess[i].first + WidthGuess::kSlack <= widestAdvance)
            break;
        const int row = byGuess[i].second;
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

void EpisodeList::setTitles(const RSSItems &items)
{
    QList<QByteArray> titles;
    titles.reserve(qsizetype(items.size()));
    for (const RSSItem &item : items)
        titles.append(item.title);
    titles_->setTitles(std::move(titles));
}

void EpisodeList::setMarks(EpisodeTitleModel::MarkOf markOf, bool anyMarks)
{
    titles_->setMarks(std::move(markOf), anyMarks);
}

void EpisodeList::marksChanged(bool anyMarks)
{
    titles_->marksChanged(anyMarks);
}

void EpisodeTitleModel::setMarks(MarkOf markOf, bool anyMarks)
{
    markOf_ = std::move(markOf);
    marksChanged(anyMarks);
}

void EpisodeTitleModel::marksChanged(bool anyMarks)
{
    // Every row gaining or losing its icon changes the rows' width, which all roles tell the
    // list; the rows and the pick stay as they are.
    const bool widthChanges = anyMarks != anyMarks_;
    anyMarks_ = anyMarks;
    if (titles_.isEmpty())
        return;
    emit dataChanged(index(0), index(int(titles_.size()) - 1),
                     widthChanges
                         ? QList<int>()
                         : QList<int>{Qt::DecorationRole, Qt::ToolTipRole, Qt::AccessibleTextRole});
}

QIcon EpisodeTitleModel::iconFor(const EpisodeSession::Mark &mark) const
{
    // Made at the first marked row: a list without marks never asks the style.
    const auto standard = [](QIcon &icon, QStyle::StandardPixmap which) -> const QIcon & {
        if (icon.isNull())
            icon = QApplication::style()->standardIcon(which);
        return icon;
    };
    if (mark.placeMs)
        return standard(placeIcon_, QStyle::SP_MediaPause);
    if (mark.heard)
        return standard(heardIcon_, QStyle::SP_DialogApplyButton);
    if (mark.downloaded)
        return standard(downloadedIcon_, QStyle::SP_DialogSaveButton);
    if (blankIcon_.isNull()) {
        QPixmap blank(16, 16);
        blank.fill(Qt::transparent);
        blankIcon_ = QIcon(blank);
    }
    return blankIcon_;
}

void EpisodeTitleModel::setTitles(QList<QByteArray> titles)
{
    beginResetModel();
    titles_ = std::move(titles);
    endResetModel();
}

int EpisodeTitleModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(titles_.size());
}

QVariant EpisodeTitleModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return FromAnsi(titles_[index.row()]);
    case Qt::DecorationRole:
    case Qt::ToolTipRole:
    case Qt::AccessibleTextRole: {
        if (!anyMarks_ || !markOf_)
            return {};
        const EpisodeSession::Mark mark = markOf_(index.row());
        if (role == Qt::DecorationRole)
            return iconFor(mark);
        if (!mark.any())
            return role == Qt::AccessibleTextRole ? QVariant(FromAnsi(titles_[index.row()]))
                                                  : QVariant();
        return QStringLiteral("%1 — %2").arg(FromAnsi(titles_[index.row()]),
                                             EpisodeSession::MarkText(mark));
    }
    default:
        return {};
    }
}

bool EpisodeTitleModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) ||
        (role != Qt::DisplayRole && role != Qt::EditRole))
        return false;
    titles_[index.row()] = ToAnsi(value.toString());
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
    return true;
}

bool EpisodeTitleModel::insertRows(int row, int count, const QModelIndex &parent)
{
    if (parent.isValid() || count < 1 || row < 0 || row > titles_.size())
        return false;
    beginInsertRows(parent, row, row + count - 1);
    titles_.insert(row, count, QByteArray());
    endInsertRows();
    return true;
}

bool EpisodeTitleModel::removeRows(int row, int count, const QModelIndex &parent)
{
    if (parent.isValid() || count < 1 || row < 0 || row + count > titles_.size())
        return false;
    beginRemoveRows(parent, row, row + count - 1);
    titles_.remove(row, count);
    endRemoveRows();
    return true;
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
