#pragma once

#include <QByteArray>
#include <QString>

namespace morvane {

// An http or https address with a host, in the percent-encoded form the network needs (a
// template may put blanks — "#M#", "#D#" — or Hangul into a path); empty for anything else.
// Escapes already in the address go out as written; a '%' that starts none is sent as "%25".
// The HTTP client and the player both use it, so what the address check fetched is what plays.
QByteArray EncodedHttpAddress(const QString &url);

} // namespace morvane
