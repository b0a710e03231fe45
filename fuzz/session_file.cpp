// session.json: any bytes are read or refused, and what is read writes back to text that
// reads again to the same session (so the save loop, which compares snapshots, settles).
#include "fuzz_input.h"
#include "workspace/session.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using workspace::Session;
  Result<Session> read = Session::parse(fuzz::text(data, size));
  if (!read.ok()) return 0;
  std::optional<std::string> written = read->to_json();
  fuzz::check(written.has_value(), "a session read from text cannot be written");
  Result<Session> again = Session::parse(*written);
  fuzz::check(again.ok(), "a written session is refused");
  fuzz::check(again->same_as(*read), "a written session reads back as another session");
  fuzz::check(again->to_json() == written, "a written session writes back differently");
  return 0;
}
