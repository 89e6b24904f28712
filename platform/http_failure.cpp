#include "platform/http_failure.h"

#include <cerrno>
#include <curl/curl.h>

namespace morvane {

namespace {

bool headerTooLarge(const HttpFailure &f)
{
#if LIBCURL_VERSION_NUM >= 0x080600
    if (f.code == CURLE_TOO_LARGE)
        return true;
#endif
    if (f.headEnded)
        return false;
    // One huge line fails as "out of memory", many lines as a receive error that says so.
    return f.code == CURLE_OUT_OF_MEMORY ||
           (f.code == CURLE_RECV_ERROR && f.detail.contains(u"header", Qt::CaseInsensitive));
}

QString bytesText(long bytes)
{
    if (bytes >= 1024 && bytes % 1024 == 0)
        return QStringLiteral("%1 KB").arg(bytes / 1024);
    return QStringLiteral("%1바이트").arg(bytes);
}

QString timedOut(const HttpFailure &f)
{
    // curl reports the connect time-out and the low-speed limit with one code.
    if (!f.connected)
        return QStringLiteral("서버에 연결하지 못했습니다: %1초 동안 응답이 없습니다.")
            .arg(f.connectTimeoutSeconds);
    if (f.slowSeconds <= 0)
        return QStringLiteral(
                   "서버의 응답이 너무 느립니다: %1초 동안 거의 아무것도 받지 못했습니다.")
            .arg(f.stallSeconds);
    if (!f.headEnded)
        return QStringLiteral("서버가 %1초 안에 응답 헤더를 다 보내지 않아 요청을 그만두었습니다.")
            .arg(f.slowSeconds);
    return QStringLiteral("서버의 응답이 너무 느려 요청을 그만두었습니다: %1초 동안 %2도 받지 "
                          "못했습니다.")
        .arg(f.slowSeconds)
        .arg(bytesText(f.slowBytes));
}

QString sentence(const HttpFailure &f)
{
    switch (f.code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("서버를 찾을 수 없습니다. 주소와 인터넷 연결을 확인하십시오.");
    case CURLE_COULDNT_CONNECT:
        if (f.osErrno == ECONNREFUSED || f.osErrno == 0)
            return QStringLiteral("서버가 연결을 거부했습니다.");
        return QStringLiteral("서버에 연결할 수 없습니다.");
    case CURLE_OPERATION_TIMEDOUT:
        return timedOut(f);
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return QStringLiteral("서버의 인증서를 신뢰할 수 없어 연결하지 않았습니다.");
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
        if (f.osErrno == ECONNRESET || f.detail.contains(u"reset", Qt::CaseInsensitive))
            return QStringLiteral("서버가 연결을 끊었습니다.");
        break;
    case CURLE_PARTIAL_FILE:
        return QStringLiteral("서버가 연결을 닫아 끝까지 받지 못했습니다.");
    case CURLE_GOT_NOTHING:
        return QStringLiteral("서버가 아무 응답 없이 연결을 닫았습니다.");
    default:
        break;
    }
    return QStringLiteral("HTTP 요청이 실패했습니다.");
}

} // namespace

QString HttpFailureText(const HttpFailure &f)
{
    // curl's text for this one ("Out of memory") would only mislead.
    if (headerTooLarge(f))
        return QStringLiteral("서버가 보낸 응답 헤더가 너무 커서 받지 않았습니다.");
    return sentence(f) + QStringLiteral(" (") + f.detail + u')';
}

} // namespace morvane
