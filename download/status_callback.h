#pragma once

#include <QtGlobal>

namespace morvane {

class TfrmDownload;

// The transfer's progress callback: keeps the window alive by pumping events, moves the bar
// and turns a confirmed cancel into an abort. One lives in each download window.
class TCallback
{
public:
    // The window notified; set by StartDownload at the start of every transfer.
    TfrmDownload *owner = nullptr;

    // Bytes so far and the total (0 while none is known). False aborts the transfer.
    bool OnProgress(quint64 progress, quint64 progressMax);
};

} // namespace morvane
