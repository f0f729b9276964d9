// The reply envelope and the direct style on arbitrary reply texts.
#include "service/baseresp.h"
#include "service/messagesink.h"

#include <cstddef>
#include <cstdint>

namespace {
class TQuietSink : public TMessageSink
{
public:
    void showWarning(const QString &) override {}
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TQuietSink sink;
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    TBaseResp resp;
    AcceptReply(resp, 200, text, sink);
    (void)ReadDirectReply(text, sink);
    return 0;
}
