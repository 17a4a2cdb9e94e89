#include "tools/report/judge.h"

#include "repeater/duplicates.h"

namespace skyrelay::report {

Judge::Judge(std::string_view contents) : settings_(config::LoadSettings(contents)) {
  failure_ = settings_.error;
  targets_ = link::PlannedTargets(settings_.config.links);
}

app::HeardDecision Judge::Decide(std::string_view frame) const {
  const repeater::DuplicateFilter rememberNothing;  // no hold: holds nothing back
  // Only the verdict, the reason and the number of copies are read: no console text.
  app::HeardContext context{settings_.config, rememberNothing, targets_};
  context.text = false;
  return app::DecideHeardFrame(context, frame);
}

}  // namespace skyrelay::report
