// Registers the action types from their records; start-up and the test harnesses include
// this rather than every action header.
#pragma once

namespace actions {

// Adds every record's action to the action registry; later calls do nothing. Start-up
// calls it before the application object is created.
void register_all();

}  // namespace actions
