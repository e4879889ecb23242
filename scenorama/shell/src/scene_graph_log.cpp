/*
 * Sends OpenSceneGraph's notifications to the kt log under one category and, unless an environment
 * variable has already chosen it, derives the library's notify level from the log level.
 * Installing and restoring both replace the process-wide handler, so the one set last receives the
 * messages.
 */
#include "scenorama/shell/scene_graph_log.h"

#include <cstdlib>
#include <osg/Notify>
#include <string_view>

#include "kt/base/log.h"

namespace scenorama::shell {
namespace {

constexpr const char* kCategory = "OpenSceneGraph";

kt::LogLevel LevelOf(osg::NotifySeverity severity) {
  switch (severity) {
    case osg::FATAL:
      return kt::LogLevel::kError;
    case osg::ALWAYS:
    case osg::WARN:
      return kt::LogLevel::kWarning;
    case osg::NOTICE:
      return kt::LogLevel::kInfo;
    default:
      return kt::LogLevel::kDebug;
  }
}

class LogNotifyHandler final : public osg::NotifyHandler {
 public:
  void notify(osg::NotifySeverity severity, const char* message) override {
    if (message == nullptr) return;
    std::string_view text(message);
    // The log gets bare text: "abc \r\n" is logged as "abc", and a message made only of such
    // characters is dropped.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
      text.remove_suffix(1);
    }
    if (!text.empty()) kt::Log(LevelOf(severity), kCategory, text);
  }
};

bool LevelChosenByEnvironment() {
  return std::getenv("OSG_NOTIFY_LEVEL") != nullptr || std::getenv("OSGNOTIFYLEVEL") != nullptr;
}

}  // namespace

void RouteSceneGraphNotifications() {
  // OSG keeps the handler in a reference-counted pointer, so nothing here deletes it.
  osg::setNotifyHandler(new LogNotifyHandler);
  if (LevelChosenByEnvironment()) return;
  // The log level is read once; a later change reaches OSG only when this runs again.
  switch (kt::GetLogLevel()) {
    case kt::LogLevel::kDebug:
      osg::setNotifyLevel(osg::INFO);
      break;
    case kt::LogLevel::kInfo:
      osg::setNotifyLevel(osg::NOTICE);
      break;
    default:
      osg::setNotifyLevel(osg::WARN);
      break;
  }
}

void RestoreSceneGraphNotifications() { osg::setNotifyHandler(new osg::StandardNotifyHandler); }

}  // namespace scenorama::shell
