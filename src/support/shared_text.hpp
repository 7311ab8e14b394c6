#pragma once

// Read-only text whose bytes may live in a buffer shared with other texts:
// copies share the bytes, and the buffer lives as long as any text in it.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace quorv::support {

class SharedText {
public:
    SharedText() = default;
    // Owns its bytes alone.
    SharedText(const char* text) : SharedText(std::string(text)) {}
    SharedText(std::string text) {
        if (text.empty()) return;
        auto owned = std::make_shared<const std::string>(std::move(text));
        view_ = *owned;
        keeper_ = std::move(owned);
    }
    // `view` lies in memory that `keeper` holds.
    SharedText(std::shared_ptr<const void> keeper, std::string_view view) : keeper_(std::move(keeper)), view_(view) {}

    std::string_view view() const { return view_; }
    operator std::string_view() const { return view_; }
    const char* data() const { return view_.data(); }
    std::size_t size() const { return view_.size(); }
    bool empty() const { return view_.empty(); }
    std::string str() const { return std::string(view_); }
    // What holds the bytes; null for an empty text.
    const std::shared_ptr<const void>& keeper() const { return keeper_; }

    // The same bytes without their first `count`.
    SharedText without_prefix(std::size_t count) const { return {keeper_, view_.substr(count)}; }

    friend bool operator==(const SharedText& a, std::string_view b) { return a.view_ == b; }

private:
    std::shared_ptr<const void> keeper_;
    // Never null, even when empty: the bytes go to calls such as memchr,
    // which may not be handed a null pointer, as a std::string's never is.
    std::string_view view_{""};
};

}  // namespace quorv::support
