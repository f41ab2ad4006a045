#pragma once

#include "engine/client/binary_messenger.h"
#include "engine/client/standard_method_codec.h"

#include <functional>
#include <memory>

namespace engine {

// The answer side of one method call. Move-only; exactly one of the three answers goes out. A
// result dropped unanswered answers with the error "no_answer", so the caller never hangs.
class MethodResult
{
public:
    MethodResult(MessageReply reply, const StandardMethodCodec &codec);
    MethodResult(MethodResult &&) = default;
    MethodResult &operator=(MethodResult &&) = default;
    ~MethodResult();

    void success(EncodableValue result = {});
    void error(const std::string &code, std::optional<std::string> message = {},
               EncodableValue details = {});
    void notImplemented();
    void respond(const MethodResponse &response);

private:
    MessageReply _reply;
    const StandardMethodCodec *_codec;
};

// A named channel of method calls. The handler runs on the main thread.
class MethodChannel
{
public:
    using Handler = std::function<void(const MethodCall &call, MethodResult result)>;
    using ResponseCallback = std::function<void(const MethodResponse &response)>;

    MethodChannel(BinaryMessenger messenger, std::string name,
                  const StandardMethodCodec &codec = StandardMethodCodec::instance());

    // The callback gets the answer; a channel nobody handles answers "not implemented".
    void invokeMethod(const std::string &method, EncodableValue arguments = {},
                      ResponseCallback onResponse = {}) const;
    void setMethodCallHandler(Handler handler) const;

    const std::string &name() const { return _name; }

private:
    BinaryMessenger _messenger;
    std::string _name;
    const StandardMethodCodec &_codec;
};

} // namespace engine
