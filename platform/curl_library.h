#pragma once

namespace morvane {

// libcurl is loaded with dlopen when the first request needs it, from whichever thread makes
// it: linked at build time, it and the libraries it pulls in would be loaded at every start,
// before the window shows. curl_library.cpp defines the curl_* functions this program calls and
// forwards them to the loaded library.
//
// Loads and initialises libcurl once per run; raises morvane::Error naming the library when it
// cannot be loaded. Every curl_* call must come after a successful call of this.
void LoadCurl();

} // namespace morvane
