#pragma once

#include <QComboBox>

namespace morvane {

// The drop-down list of episodes: a pick-only list that opens ten entries at a time and as wide
// as the longest title, measured when it opens rather than at every fill.
class EpisodeList : public QComboBox
{
    Q_OBJECT
public:
    explicit EpisodeList(QWidget *parent = nullptr);
    void showPopup() override;
};

} // namespace morvane
