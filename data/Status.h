#pragma once
// The result of an operation that can fail: success, or the reason it failed.
// Failures travel as values between the layers; the window turns them into
// messages.

#include <string>
#include <utility>

class TStatus {
public:
    static TStatus Success() { return TStatus(); }
    static TStatus Failure(std::string reason)
    {
        TStatus s;
        s.failed_ = true;
        s.reason_ = reason.empty() ? std::string("unknown error") : std::move(reason);
        return s;
    }
    // A value the program refuses to store: nothing was written, and the
    // reason is the program's own message to the user, not a file fault.
    static TStatus Refusal(std::string reason)
    {
        TStatus s = Failure(std::move(reason));
        s.refused_ = true;
        return s;
    }

    bool Ok() const { return !failed_; }
    explicit operator bool() const { return Ok(); }
    // Empty on success; otherwise a short, human-readable reason (the
    // operating system's words where it gave any).
    const std::string& Reason() const { return reason_; }
    bool Refused() const { return refused_; }

private:
    bool failed_ = false;
    bool refused_ = false;
    std::string reason_;
};
