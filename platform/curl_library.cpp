/*
 * Defines libcurl's functions under the names curl.h gives them, each forwarding to the real
 * function through a table of pointers, so callers use the ordinary curl API while the library is
 * opened at run time. The first call, or LoadCurl in advance, opens the library, looks up every
 * function and initialises it once; later calls reuse that table. A failed load is remembered and
 * raised as morvane::Error by each of these functions, so even those that return an error code can
 * throw.
 */
#include "platform/curl_library.h"

#include "platform/error.h"

// This file defines the functions that curl.h declares; its checking macros would rename them.
#define CURL_DISABLE_TYPECHECK
#include <cstdarg>
#include <curl/curl.h>
#ifdef _WIN32
#include "platform/dynamic_library_win.h"
#else
#include <dlfcn.h>
#endif

namespace morvane {

namespace {

// The pointer types are taken from curl.h, so a changed signature shows up at compile time. The
// setters stay variadic here, which makes calls through them use the variadic calling convention.
struct CurlApi
{
    decltype(&::curl_global_init) global_init = nullptr;
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_perform) easy_perform = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
    decltype(&::curl_easy_pause) easy_pause = nullptr;
    decltype(&::curl_share_init) share_init = nullptr;
    decltype(&::curl_share_setopt) share_setopt = nullptr;
    decltype(&::curl_share_cleanup) share_cleanup = nullptr;
    decltype(&::curl_slist_append) slist_append = nullptr;
    decltype(&::curl_slist_free_all) slist_free_all = nullptr;
    decltype(&::curl_multi_init) multi_init = nullptr;
    decltype(&::curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&::curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&::curl_multi_perform) multi_perform = nullptr;
    decltype(&::curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&::curl_multi_info_read) multi_info_read = nullptr;
    decltype(&::curl_multi_poll) multi_poll = nullptr;
    decltype(&::curl_multi_wakeup) multi_wakeup = nullptr;
    decltype(&::curl_multi_strerror) multi_strerror = nullptr;
};

// The outcome of the one load attempt. An empty `error` means every pointer in `api` is set and
// libcurl is initialised; otherwise `api` may be only partly filled and must not be called.
struct Loaded
{
    CurlApi api;
    QString error;
};

// F is deduced from the slot, so the untyped address from dlsym gets the slot's own function type.
// A missing name leaves the slot null and returns false.
template <typename F> bool resolve(void *handle, const char *name, F &slot)
{
    slot = reinterpret_cast<F>(dlsym(handle, name));
    return slot != nullptr;
}

#ifdef _WIN32
constexpr const char *kLibrary = "libcurl.dll"; // beside the executable
const QString kLibraryHint = QStringLiteral("morvane.exe와 같은 폴더에 있어야 합니다");
#else
// The name with the ABI number is what the runtime package installs; the bare libcurl.so usually
// comes only with the development package.
constexpr const char *kLibrary = "libcurl.so.4";
const QString kLibraryHint = QStringLiteral("libcurl4 패키지가 필요합니다");
#endif

// Reports a failure through `error` instead of throwing, so that the result, good or bad, can be
// kept by loaded().
Loaded load()
{
    Loaded l;
    // Lazy binding (RTLD_LAZY): the dynamic loader's lock is held for the whole dlopen, and the
    // window's thread waits on it for every plugin it loads and every thread it starts meanwhile.
    // Binding each of libcurl's functions now would look up thousands of symbols through Qt's
    // symbol tables inside that lock; lazily, each is looked up at its first call, outside it.
    void *handle = dlopen(kLibrary, RTLD_LAZY | RTLD_LOCAL);
    if (!handle) {
        // Read before any other dl call, which could replace or clear the message.
        l.error = QString::fromLocal8Bit(dlerror());
        return l;
    }
    CurlApi &a = l.api;
    // The chain stops at the first missing name and leaves the later slots null. A function added
    // to CurlApi needs a line here too, or its pointer stays null while the load counts as
    // successful.
    const bool all = resolve(handle, "curl_global_init", a.global_init) &&
                     resolve(handle, "curl_easy_init", a.easy_init) &&
                     resolve(handle, "curl_easy_setopt", a.easy_setopt) &&
                     resolve(handle, "curl_easy_perform", a.easy_perform) &&
                     resolve(handle, "curl_easy_cleanup", a.easy_cleanup) &&
                     resolve(handle, "curl_easy_getinfo", a.easy_getinfo) &&
                     resolve(handle, "curl_easy_strerror", a.easy_strerror) &&
                     resolve(handle, "curl_easy_pause", a.easy_pause) &&
                     resolve(handle, "curl_share_init", a.share_init) &&
                     resolve(handle, "curl_share_setopt", a.share_setopt) &&
                     resolve(handle, "curl_share_cleanup", a.share_cleanup) &&
                     resolve(handle, "curl_slist_append", a.slist_append) &&
                     resolve(handle, "curl_slist_free_all", a.slist_free_all) &&
                     resolve(handle, "curl_multi_init", a.multi_init) &&
                     resolve(handle, "curl_multi_add_handle", a.multi_add_handle) &&
                     resolve(handle, "curl_multi_remove_handle", a.multi_remove_handle) &&
                     resolve(handle, "curl_multi_perform", a.multi_perform) &&
                     resolve(handle, "curl_multi_cleanup", a.multi_cleanup) &&
                     resolve(handle, "curl_multi_info_read", a.multi_info_read) &&
                     resolve(handle, "curl_multi_poll", a.multi_poll) &&
                     resolve(handle, "curl_multi_wakeup", a.multi_wakeup) &&
                     resolve(handle, "curl_multi_strerror", a.multi_strerror);
    if (!all) {
        l.error =
            QStringLiteral("a function this program needs is missing (libcurl 7.68 or later)");
        return l;
    }
    // Called through the table, not as curl_global_init: the function of that name below goes
    // through api() and would re-enter the initialisation of the static that is waiting for load()
    // to return. The same holds for easy_strerror, which has to be resolved by now.
    if (const CURLcode rc = a.global_init(CURL_GLOBAL_DEFAULT); rc != CURLE_OK) {
        l.error = QString::fromUtf8(a.easy_strerror(rc));
        return l;
    }
    // Loaded for the rest of the run.
    return l;
}

const Loaded &loaded()
{
    // Other threads arriving meanwhile wait here until load() returns. A failure is kept as well,
    // so the load is not tried again before the program restarts.
    static const Loaded l = load(); // once, whichever thread comes first
    return l;
}

// The way to the table for every function below: no pointer is used before the error has been
// checked.
const CurlApi &api()
{
    const Loaded &l = loaded();
    if (!l.error.isEmpty())
        throw Error(QStringLiteral("인터넷 연결에 쓰는 %1을(를) 불러오지 못했습니다 (%2): %3")
                        .arg(QString::fromLatin1(kLibrary), kLibraryHint, l.error));
    return l.api;
}

using AnyFunction = void (*)();

} // namespace

// Brings the load, and its possible Error, forward to a moment the caller chooses.
void LoadCurl()
{
    api();
}

} // namespace morvane

using morvane::api;

// curl.h gives the variadic functions an enum as their last fixed parameter; libcurl itself reads
// its arguments the same way, and on this ABI the enum is passed as the int it is.
#pragma GCC diagnostic ignored "-Wvarargs"

// The variadic setters take one argument whose type the option's number range gives.
CURLcode curl_easy_setopt(CURL *curl, CURLoption option, ...)
{
    // Fetched before va_start, because it may throw and va_end would then be skipped.
    const auto &a = api();
    va_list args;
    va_start(args, option);
    CURLcode rc;
    // The ranges start at 0, 10000, 20000, 30000 and 40000, so the tests must stay in ascending
    // order. CURLOPT_URL, 10002, fails the first and passes the second: its argument is read as a
    // pointer. Numeric options are read as long, so callers must pass 1L, not 1.
    const int o = option;
    if (o < CURLOPTTYPE_OBJECTPOINT)
        rc = a.easy_setopt(curl, option, va_arg(args, long));
    else if (o < CURLOPTTYPE_FUNCTIONPOINT)
        rc = a.easy_setopt(curl, option, va_arg(args, void *));
    else if (o < CURLOPTTYPE_OFF_T)
        rc = a.easy_setopt(curl, option, va_arg(args, morvane::AnyFunction));
    else if (o < CURLOPTTYPE_BLOB)
        rc = a.easy_setopt(curl, option, va_arg(args, curl_off_t));
    else
        rc = a.easy_setopt(curl, option, va_arg(args, void *));
    va_end(args);
    return rc;
}

// Every piece of information is returned through a pointer.
CURLcode curl_easy_getinfo(CURL *curl, CURLINFO info, ...)
{
    const auto &a = api();
    va_list args;
    va_start(args, info);
    // One pointer type serves for all: only the address is passed on, and libcurl writes the type
    // that `info` implies, so the caller's variable must have exactly that type.
    const CURLcode rc = a.easy_getinfo(curl, info, va_arg(args, void *));
    va_end(args);
    return rc;
}

// Share options are numbered without type ranges, so the argument's type is chosen by name. A new
// option that takes no data pointer needs its own case.
CURLSHcode curl_share_setopt(CURLSH *share, CURLSHoption option, ...)
{
    const auto &a = api();
    va_list args;
    va_start(args, option);
    CURLSHcode rc;
    switch (option) {
    case CURLSHOPT_SHARE:
    case CURLSHOPT_UNSHARE:
        // The caller passes a curl_lock_data enum, read here as int.
        rc = a.share_setopt(share, option, va_arg(args, int));
        break;
    case CURLSHOPT_LOCKFUNC:
    case CURLSHOPT_UNLOCKFUNC:
        rc = a.share_setopt(share, option, va_arg(args, morvane::AnyFunction));
        break;
    default:
        rc = a.share_setopt(share, option, va_arg(args, void *));
        break;
    }
    va_end(args);
    return rc;
}

// The caller's flags are ignored: load() has already used CURL_GLOBAL_DEFAULT. Repeated calls do
// nothing more, and a failure arrives as an Error, never as a return code.
CURLcode curl_global_init(long) // LoadCurl initialises the library
{
    api();
    return CURLE_OK;
}
// Null still means that libcurl could not make a handle; a library that did not load throws
// instead.
CURL *curl_easy_init()
{
    return api().easy_init();
}
CURLcode curl_easy_perform(CURL *curl)
{
    return api().easy_perform(curl);
}
// A handle can only have come from a successful load, so api() does not throw here during
// clean-up.
void curl_easy_cleanup(CURL *curl)
{
    api().easy_cleanup(curl);
}
// The text belongs to libcurl and stays readable because the library is never unloaded.
const char *curl_easy_strerror(CURLcode code)
{
    return api().easy_strerror(code);
}
CURLcode curl_easy_pause(CURL *curl, int bitmask)
{
    return api().easy_pause(curl, bitmask);
}
CURLSH *curl_share_init()
{
    return api().share_init();
}
CURLSHcode curl_share_cleanup(CURLSH *share)
{
    return api().share_cleanup(share);
}
// The nodes are allocated inside libcurl, so the list must go back through curl_slist_free_all,
// not the program's own free.
curl_slist *curl_slist_append(curl_slist *list, const char *text)
{
    return api().slist_append(list, text);
}
void curl_slist_free_all(curl_slist *list)
{
    api().slist_free_all(list);
}
CURLM *curl_multi_init()
{
    return api().multi_init();
}
CURLMcode curl_multi_add_handle(CURLM *multi, CURL *curl)
{
    return api().multi_add_handle(multi, curl);
}
CURLMcode curl_multi_remove_handle(CURLM *multi, CURL *curl)
{
    return api().multi_remove_handle(multi, curl);
}
CURLMcode curl_multi_perform(CURLM *multi, int *running)
{
    return api().multi_perform(multi, running);
}
CURLMcode curl_multi_cleanup(CURLM *multi)
{
    return api().multi_cleanup(multi);
}
CURLMsg *curl_multi_info_read(CURLM *multi, int *queued)
{
    return api().multi_info_read(multi, queued);
}
CURLMcode curl_multi_poll(CURLM *multi, curl_waitfd extra[], unsigned int count, int timeoutMs,
                          int *ready)
{
    return api().multi_poll(multi, extra, count, timeoutMs, ready);
}
// Meant to be called from another thread while curl_multi_poll waits; the table is only read after
// loading, so api() needs no lock for that.
CURLMcode curl_multi_wakeup(CURLM *multi)
{
    return api().multi_wakeup(multi);
}
const char *curl_multi_strerror(CURLMcode code)
{
    return api().multi_strerror(code);
}
