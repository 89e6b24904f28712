#include "platform/report_errors.h"

#include "platform/error.h"
#include "platform/prompts.h"

namespace morvane {

void ReportErrors(Prompts &prompts, const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const Error &e) {
        prompts.error(e.message());
    } catch (const std::exception &e) {
        prompts.error(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        prompts.error(QString()); // an error without a message shows an empty text
    }
}

} // namespace morvane
