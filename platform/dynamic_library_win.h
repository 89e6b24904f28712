#pragma once

// The few dlfcn calls the library loaders use, on Windows: LoadLibraryW with the system's search
// order (the executable's folder first), GetProcAddress, and the reason as text.
#include <QString>
#include <string>
#include <windows.h>

namespace morvane::win {

inline thread_local std::string lastLoadError;

inline void *dlopen(const char *name, int)
{
    HMODULE module = LoadLibraryW(QString::fromUtf8(name).toStdWString().c_str());
    if (!module)
        lastLoadError = QStringLiteral("%1: error %2")
                            .arg(QString::fromUtf8(name))
                            .arg(GetLastError())
                            .toStdString();
    return reinterpret_cast<void *>(module);
}

inline void *dlsym(void *handle, const char *name)
{
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

inline const char *dlerror()
{
    return lastLoadError.c_str();
}

} // namespace morvane::win

#define RTLD_LAZY 0
#define RTLD_LOCAL 0
using morvane::win::dlerror;
using morvane::win::dlopen;
using morvane::win::dlsym;
