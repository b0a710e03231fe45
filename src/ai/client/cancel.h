// The flag that cancels a model request, apart from the stream that reads it: the states
// that hold a request's flag (a ghost suggestion, an inline edit, a commit message) name it
// without including the whole client.
#pragma once

#include <atomic>
#include <memory>

namespace ai::client {

// Set to true to cancel the request it was made for.
using CancelFlag = std::shared_ptr<std::atomic<bool>>;

}  // namespace ai::client
