#pragma once
// A live document as the tick hands it out: one document shared by
// everyone who reads it (the tick's caller, the reader's kept copy, what
// was published), never copied to be read. A holder that wants its own
// version (the poller laying the display heroes over it, a test building
// one) edits it, and gets a copy first when others hold it too.
#include <memory>
#include <utility>

#include "reader/roster/live_snapshot.h"

namespace qm::reader {

class SharedSnapshot {
 public:
  // An empty document.
  SharedSnapshot() : document_(empty()) {}
  SharedSnapshot(std::shared_ptr<const LiveSnapshot> document)
      : document_(document ? std::move(document) : empty()) {}
  SharedSnapshot(LiveSnapshot document) { own(std::move(document)); }

  const LiveSnapshot& operator*() const { return *document_; }
  const LiveSnapshot* operator->() const { return document_.get(); }
  const std::shared_ptr<const LiveSnapshot>& shared() const { return document_; }
  operator const LiveSnapshot&() const { return *document_; }

  // This holder's own document, copied first unless no one else holds it.
  LiveSnapshot& edit() {
    if (own_ == nullptr || document_.use_count() != 1) own(LiveSnapshot(*document_));
    return *own_;
  }

 private:
  static const std::shared_ptr<const LiveSnapshot>& empty() {
    static const std::shared_ptr<const LiveSnapshot> none = std::make_shared<const LiveSnapshot>();
    return none;
  }

  void own(LiveSnapshot document) {
    auto made = std::make_shared<LiveSnapshot>(std::move(document));
    own_ = made.get();
    document_ = std::move(made);
  }

  std::shared_ptr<const LiveSnapshot> document_;
  LiveSnapshot* own_ = nullptr;  // the document, when this class made it
};

}  // namespace qm::reader
