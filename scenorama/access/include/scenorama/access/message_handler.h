// The component's user messages: numbered messages of the source "Scenorama" through the host's
// message service, with a severity, a dialog format and two text parameters.
#pragma once

#include <cstdint>
#include <string>

#include "kt/com/error.h"
#include "kt/com/ptr.h"
#include "kt/host/message_service.h"

// Messages of the component beyond those of its original catalogue (the host's catalogue holds
// their texts; "%1" is the file or command, "%2" the reason):
// - a scene build left stored objects out (objects without "internal_id" or "object_type", or
//   without an attribute their kind needs), or ended early; a warning;
inline constexpr std::int32_t kMessageSceneObjectsLeftOut = 560;
// - a command cannot run (no active experiment, no folder for its scratch copies, ...); a warning.
inline constexpr std::int32_t kMessageCommandCannotRun = 561;
// The reason a COM error gives, as a message's second text (its description, else its text,
// without a closing full stop).
std::string MessageReason(const kt::com::ComError& error);

class VhCScenoramaMessageHandler {
 public:
  using IComMessage = Varnholt_Common_MessageHandler::IComMessage;
  using IMessageService = Varnholt_Common_MessageHandler_MessageService_Export::IMessageService;

  VhCScenoramaMessageHandler() = default;
  virtual ~VhCScenoramaMessageHandler();

  // Creates the host message service and registers the source "Scenorama" (numbers 31, 0).
  // Returns the initialised flag; a second call does nothing.
  bool Initialize(IUnknown* component_list);
  // Unregisters the source and releases the service. Returns the initialised flag.
  bool Shutdown();
  bool IsInitialized() const { return initialized_; }

  // Submitting operations: the message (a reference for the caller), or null without a service.
  // Failing host calls raise kt::com::ComError.
  kt::com::ComPtr<IComMessage> DisplayInfo(std::int32_t id, const std::string& text,
                                           const std::string& parameter);
  kt::com::ComPtr<IComMessage> DisplayInfoWithFormat(std::int32_t id, std::int32_t format,
                                                     const std::string& text,
                                                     const std::string& parameter);
  kt::com::ComPtr<IComMessage> DisplayWarning(std::int32_t id, const std::string& text,
                                              const std::string& parameter,
                                              bool created_only = false);
  kt::com::ComPtr<IComMessage> DisplayError(std::int32_t id, const std::string& text,
                                            const std::string& parameter,
                                            bool created_only = false);
  // The user's answer (6 = yes); 0 without a service.
  std::int32_t DisplayQuestion(std::int32_t id, const std::string& text,
                               const std::string& parameter);
  // Shows a message (or a collected stack); an empty title becomes the component name. The
  // answer; 0 without a service or on a COM error.
  std::int32_t DisplayMessageStack(IComMessage* message, IComMessage* parent,
                                   const std::string& title);

 private:
  kt::com::ComPtr<IComMessage> Submit(std::int32_t id, std::int32_t severity, std::int32_t format,
                                      const std::string& text, const std::string& parameter);
  kt::com::ComPtr<IMessageService> service_;
  bool initialized_ = false;
};

// The process-wide handler, created on first use.
VhCScenoramaMessageHandler* GetScenoramaMessageHandler();
