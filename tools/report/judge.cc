#include "tools/report/judge.h"

#include "repeater/duplicates.h"

namespace skyrelay::report {

Judge::Judge(std::string_view contents)
    : settings_(config::LoadSettings(contents)),
      targets_(link::PlannedTargets(settings_.config.links)),
      stages_(app::ActiveStagesOf(settings_.config)),
      failure_(settings_.error) {}

app::HeardDecision Judge::Decide(std::string_view frame) const {
  return Decide(ax25::HeardFrame(frame));
}

app::HeardDecision Judge::Decide(const ax25::HeardFrame& frame, app::InternetLink internet) const {
  const repeater::DuplicateFilter rememberNothing;  // no hold: holds nothing back
  // Only the verdict, the reason and the number of copies are read: no console text.
  app::HeardContext context{settings_.config, rememberNothing, targets_};
  context.text = false;
  context.stages = &stages_;
  context.internet = internet;
  return app::DecideHeardFrame(context, frame);
}

}  // namespace skyrelay::report
