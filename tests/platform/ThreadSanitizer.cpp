// What the thread sanitizer should not report in these tests.
//
// libdbus takes its global lock and a connection's lock in one order when it opens a connection and
// in the other when it closes it. The two never overlap for one connection, and the Avahi client calls
// libdbus only under its poll's lock or after the poll thread has stopped, but the sanitizer sees a
// cycle.
//
// GLib locks with futexes of its own, which the sanitizer cannot see, so memory that GLib's worker
// thread and a thread of Qt's pool (each with its own GLib main context) hand over under GLib's
// locks looks unguarded.

extern "C" const char* __tsan_default_suppressions() {
    return "deadlock:libdbus-1.so\n"
           "race:libglib-2.0.so\n"
           "race:libgobject-2.0.so\n";
}
