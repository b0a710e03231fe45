// sidebar-layout.txt: any bytes give a layout holding each panel once with sizes inside
// their limits, and that layout writes back to text that reads again to itself.
#include "fuzz_input.h"
#include "workspace/dock/dock.h"

namespace {

using workspace::DockedPanel;
using workspace::PanelKind;
using workspace::dock::DockLayout;

bool within_limits(const std::vector<DockedPanel>& layout) {
  if (layout.size() != 4) return false;
  for (PanelKind kind :
       {PanelKind::Workspace, PanelKind::Assistant, PanelKind::Image, PanelKind::Terminal}) {
    const DockedPanel* d = DockLayout::find(layout, kind);
    if (!d || d->width < DockLayout::min_width(kind) || d->width > DockLayout::kMaxSize ||
        d->height < DockLayout::kMinHeight || d->height > DockLayout::kMaxSize)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<DockedPanel> read = DockLayout::parse(fuzz::text(data, size));
  fuzz::check(within_limits(read), "a layout without every panel once, within its limits");
  fuzz::check(DockLayout::parse(DockLayout::to_text(read)) == read,
              "a written layout reads back differently");
  return 0;
}
