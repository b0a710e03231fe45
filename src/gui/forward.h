// The gui types a feature header names in its declarations (a parameter, a return type,
// a pointer) without using them. Including this instead of `app.h` keeps a header that
// only mentions `App&` or `Context<T>&` from pulling in the whole framework, so touching
// the framework rebuilds what uses it rather than all that names it. A header that holds
// one of these by value, calls it, or returns `Task<>` includes the type's own header.
#pragma once

#include <cstdint>

namespace gui {

class App;
class Window;
template <class T>
class Context;
template <class T>
class Entity;
template <class T>
class WeakEntity;
class Subscription;
template <class T>
class Task;
class AnyElement;
class AnyView;
class PaintContext;
class FocusHandle;
class SharedString;
struct ElementId;
struct Bounds;
struct Point;
using EntityId = uint64_t;
using WindowId = uint64_t;

}  // namespace gui
