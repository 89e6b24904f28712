#pragma once

#include "feed/rss_item.h"

#include <QComboBox>
#include <QStringList>

class QStringListModel;

namespace morvane {

// The drop-down list of episodes: a pick-only list that opens ten entries at a time and as wide
// as the longest title. The width is measured at the first opening after the titles changed and
// kept, so opening a long list again costs no more than opening a short one.
class EpisodeList : public QComboBox
{
    Q_OBJECT
public:
    explicit EpisodeList(QWidget *parent = nullptr);
    void showPopup() override;
    // Replaces every entry at once: one reset of the list instead of a row at a time.
    void setTitles(const QStringList &titles);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int rowWidth();

    QStringListModel *titles_;

    int rowWidth_ = -1; // the widest row; -1: the titles changed since it was measured
};

// The texts the list shows for `items`, one per episode in their order. Any thread may call it.
QStringList EpisodeTitles(const RSSItems &items);

} // namespace morvane
