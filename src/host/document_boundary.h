#pragma once

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <deque>

namespace quarn::host {

// When a window's document is replaced, from two reports that may come in either order:
// the engine's (a new document started, or the page's process is gone) and the page's own
// (every message names its document with a token, page_transport.js). A WebView2 page's
// first message may come before the runtime reports its document (its web messages are
// not sequenced with navigation events); on WebKitGTK the report always comes first.
// Each replacement is one boundary: what the old document listened for and was owed is
// forgotten once, never after the new document has spoken.
class DocumentBoundary {
 public:
  enum class Message {
    Current,   // from the document the window holds
    Replaces,  // from a new document the engine has not reported: forget the old one first
    Stale,     // from a document already replaced: drop it
  };

  // Where a message naming `token` stands.
  Message message(std::uint64_t token) {
    if (token == current_) return Message::Current;
    if (std::find(retired_.begin(), retired_.end(), token) != retired_.end()) return Message::Stale;
    retire_current();
    current_ = token;
    if (awaiting_token_) {
      awaiting_token_ = false;
      return Message::Current;
    }
    ++announced_ahead_;
    return Message::Replaces;
  }
  // The engine reports a new document (or none): true when the old one is to be forgotten
  // now, false when that document has announced itself already.
  bool engine_reported() {
    if (announced_ahead_ > 0) {
      --announced_ahead_;
      return false;
    }
    retire_current();
    awaiting_token_ = true;
    return true;
  }

 private:
  void retire_current() {
    if (current_ == 0) return;
    retired_.push_back(current_);
    if (retired_.size() > kRetiredKept) retired_.pop_front();
    current_ = 0;
  }

  // Tokens of replaced documents; a few suffice, as a page cannot speak long after its end.
  static constexpr std::size_t kRetiredKept = 16;

  std::uint64_t current_ = 0;  // 0: none known
  // The engine has reported a new document that has not spoken yet: its first token is
  // taken without forgetting anything more.
  bool awaiting_token_ = false;
  // New documents that spoke before the engine reported them: that many reports to come
  // change nothing.
  int announced_ahead_ = 0;
  std::deque<std::uint64_t> retired_;
};

}  // namespace quarn::host
