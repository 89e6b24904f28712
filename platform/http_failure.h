#pragma once

#include <QString>

namespace morvane {

// What is known about a request that libcurl ended with an error, beyond its code.
struct HttpFailure
{
    int code = 0;           // the CURLcode
    QString detail;         // curl's own text: its error buffer, else its text for the code
    bool connected = false; // a connection to the server was made
    bool headEnded = false; // the answer's head had been read to its end
    int osErrno = 0;        // the system's error number, where curl kept one
    long connectTimeoutSeconds = 0;
    long stallSeconds = 0; // a transfer's limit: no byte for this long
    // A blocking request's limit: fewer than `slowBytes` in the last `slowSeconds`; 0 for a
    // transfer.
    long slowSeconds = 0;
    long slowBytes = 0;
};

// The text the user sees: a Korean sentence for the common failures, then curl's own text in
// parentheses, which also stands (after a general sentence) for every other failure.
QString HttpFailureText(const HttpFailure &failure);

} // namespace morvane
