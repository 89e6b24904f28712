#pragma once

#include "feed/rss_item.h"

#include <QAbstractListModel>
#include <QComboBox>
#include <QList>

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

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    bool insertRows(int row, int count, const QModelIndex &parent = {}) override;
    bool removeRows(int row, int count, const QModelIndex &parent = {}) override;

    // The entries as kept: UTF-8, one per row.
    const QList<QByteArray> &titles() const { return titles_; }

private:
    QList<QByteArray> titles_;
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

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int rowWidth();

    EpisodeTitleModel *titles_;

    int rowWidth_ = -1; // the widest row; -1: the titles changed since it was measured
};

} // namespace morvane
