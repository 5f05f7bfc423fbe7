// Pauses once with the message given as its argument, between two console
// lines, so that the end-to-end tests can script the reply.

#include "console/console.h"

using stormfit::console::ConsoleItem;
namespace console = stormfit::console;

int main(int argc, char** argv) {
  console::set_floating_point_environment();
  console::write_line({ConsoleItem::text("BEFORE THE PAUSE")});
  console::pause(argc > 1 ? argv[1] : "too many iterations in DFPMIN");
  console::write_line({ConsoleItem::text("AFTER THE PAUSE")});
  console::end_run(0);
}
