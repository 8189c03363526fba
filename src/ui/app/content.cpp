/*
 * Reads the view signal at each render and mounts DecisionView as a child component only for
 * View::Decisions, passing it just the app state.
 */
#include "src/ui/app/content.hpp"

#include "src/ui/app/decision_view/mod.hpp"

namespace olvet::ui::app::content {

Node ContentPane(Cx& cx, const ContentPaneProps& props) {
  Node pane = h("div").cls("content");
  if (props.view.get() == View::Decisions) {
    pane.child(cx.component("DecisionView", "", decision_view::DecisionViewProps{props.app},
                            &decision_view::DecisionView));
  }
  return pane;
}

}  // namespace olvet::ui::app::content
