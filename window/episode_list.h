#pragma once

#include "feed/rss_item.h"
#include "session/episode_session.h"

#include <QAbstractListModel>
#include <QComboBox>
#include <QIcon>
#include <QList>

#include <functional>

namespace morvane {

// The list's entries as the feed gives them, in 8-bit text: each is made a display text only
// when it is asked for, so filling the list with a long feed converts none of them. Editable as
// QComboBox's own item functions need.
class EpisodeTitleModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setTitles(QList<QByteArray> titles);
    // Where each row's mark comes from; asked only when a row is shown or its tooltip read.
    using MarkOf = std::function<EpisodeSession::Mark(int row)>;
    void setMarks(MarkOf markOf, bool anyMarks);
    // The marks changed: the icons, tooltips and accessible names are asked again.
    void marksChanged(bool anyMarks);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    bool insertRows(int row, int count, const QModelIndex &parent = {}) override;
    bool removeRows(int row, int count, const QModelIndex &parent = {}) override;

    // The entries as kept: UTF-8, one per row.
    const QList<QByteArray> &titles() const { return titles_; }

private:
    QIcon iconFor(const EpisodeSession::Mark &mark) const;

    QList<QByteArray> titles_;
    MarkOf markOf_;
    // With a mark on any row every row has an icon, a blank one for none: the titles line up
    // and the widest row's measure holds for all.
    bool anyMarks_ = false;
    mutable QIcon placeIcon_, heardIcon_, downloadedIcon_, blankIcon_;
};

// The drop-down list of episodes: a pick-only list that opens ten entries at a time and as wide
// as the longest title. The width is measured at the first opening after the titles changed and
// kept, so opening a long list again costs no more than opening a short one. Only the titles that
// can be the widest are shaped: the others are ruled out by adding up their characters' widths.
class EpisodeList : public QComboBox
{
    Q_OBJECT
public:
    explicit EpisodeList(QWidget *parent = nullptr);
    void showPopup() override;
    // Replaces every entry at once: one reset of the list instead of a row at a time. The
    // episodes' titles are kept as they are and shown as they are needed.
    void setTitles(const RSSItems &items);
    void setMarks(EpisodeTitleModel::MarkOf markOf, bool anyMarks);
    void marksChanged(bool anyMarks);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int rowWidth();

    EpisodeTitleModel *titles_;

    int rowWidth_ = -1; // the widest row; -1: the titles changed since it was measured
};

} // namespace morvane
