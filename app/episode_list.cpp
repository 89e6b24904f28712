#include "app/episode_list.h"

#include <QAbstractItemView>
#include <QProxyStyle>
#include <QScrollBar>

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

EpisodeList::EpisodeList(QWidget *parent) : QComboBox(parent)
{
    setEditable(false);
    setMaxVisibleItems(10);
    auto *popupStyle = new ListPopupStyle;
    popupStyle->setParent(this);
    setStyle(popupStyle);
}

void EpisodeList::showPopup()
{
    QAbstractItemView *list = view();
    list->setTextElideMode(Qt::ElideRight);
    list->setMinimumWidth(list->sizeHintForColumn(0) + list->verticalScrollBar()->sizeHint().width() +
                          2 * list->frameGeometry().x() + 8);
    QComboBox::showPopup();
}

} // namespace morvane
