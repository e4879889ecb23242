/*
 * Passes the component's messages to a COM message service. Initialize creates the service and
 * registers the component as a source, the Display methods build a message through Submit and may
 * show it, and Shutdown unregisters. Without a service the Display methods return null or 0.
 * Failing service calls raise from Submit and from the showing of warnings and errors, whereas
 * Initialize, Shutdown and DisplayMessageStack catch the COM error.
 */
#include "scenorama/access/message_handler.h"

#include "kt/com/error.h"
#include "kt/com/registry.h"
#include "kt/res/chain.h"

using kt::com::ComPtr;
using Varnholt_Common_MessageHandler::CLSID_ParameterListCollection;
using Varnholt_Common_MessageHandler::IParameterListCollection;
using Varnholt_Common_MessageHandler_MessageService_Export::CLSID_MessageService;
using Varnholt_Common_MessageHandler_MessageService_Export::DialogFormat;
using Varnholt_Common_MessageHandler_MessageService_Export::Severity;

namespace {
// A failed creation, a null object and a failed OleRun all come back as null, so callers test the
// pointer and need no error handling for these steps. OleRun comes before the request for the
// wanted interface.
template <typename I>
ComPtr<I> CreateRunning(const CLSID& clsid) {
  ComPtr<IUnknown> unknown;
  if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IUnknown::kIid, unknown.PutVoid())) ||
      !unknown || FAILED(OleRun(unknown.Get()))) {
    return {};
  }
  return unknown.As<I>();
}
}  // namespace

VhCScenoramaMessageHandler::~VhCScenoramaMessageHandler() = default;

// Can be called repeatedly: after a success it returns at once, and after a failure it makes a new
// attempt.
bool VhCScenoramaMessageHandler::Initialize(IUnknown*) {
  if (initialized_) return true;
  try {
    // Drops a service left over from an attempt whose registration failed.
    service_.Reset();
    service_ = CreateRunning<IMessageService>(CLSID_MessageService);
    if (service_) {
      kt::com::Check(service_->RegisterMessageSource(31, 0, "Scenorama"), IMessageService::kIid);
      // Reached only when Check let the registration pass; a raised error skips it and the method
      // returns false.
      initialized_ = true;
    }
  } catch (const kt::com::ComError&) {
  }
  return initialized_;
}

// Returns the remaining state, not success: false after a clean shutdown, true when an initialised
// handler could not be unregistered.
bool VhCScenoramaMessageHandler::Shutdown() {
  if (!service_) return initialized_;
  try {
    kt::com::Check(service_->UnregisterMessageSource(), IMessageService::kIid);
    // Released only after unregistering. If that raises, service and flag both stay, so the call
    // can be repeated.
    service_.Reset();
    initialized_ = false;
  } catch (const kt::com::ComError&) {
  }
  return initialized_;
}

ComPtr<VhCScenoramaMessageHandler::IComMessage> VhCScenoramaMessageHandler::Submit(
    std::int32_t id, std::int32_t severity, std::int32_t format, const std::string& text,
    const std::string& parameter) {
  if (!service_) return {};
  auto parameters = CreateRunning<IParameterListCollection>(CLSID_ParameterListCollection);
  if (!parameters) return {};
  // The order matters: the text is the first parameter in the list and the extra parameter the
  // second, and both are added even when empty.
  kt::com::Check(parameters->Add(kt::com::Variant(text)), IParameterListCollection::kIid);
  kt::com::Check(parameters->Add(kt::com::Variant(parameter)), IParameterListCollection::kIid);
  ComPtr<IComMessage> message;
  kt::com::Check(service_->SubmitMessage(id, static_cast<Severity>(severity),
                                         static_cast<DialogFormat>(format), parameters.Get(),
                                         nullptr, message.Put()),
                 IMessageService::kIid);
  return message;
}

// Only submits. Unlike warnings and errors, the message is not shown from here but handed to the
// caller.
ComPtr<VhCScenoramaMessageHandler::IComMessage> VhCScenoramaMessageHandler::DisplayInfo(
    std::int32_t id, const std::string& text, const std::string& parameter) {
  return Submit(id, 1, 8, text, parameter);
}

ComPtr<VhCScenoramaMessageHandler::IComMessage> VhCScenoramaMessageHandler::DisplayInfoWithFormat(
    std::int32_t id, std::int32_t format, const std::string& text, const std::string& parameter) {
  return Submit(id, 1, format, text, parameter);
}

// With created_only the message is submitted and returned without being shown. Otherwise
// ShowMessage demands a place for an answer, which is dropped here, and its failure is raised.
ComPtr<VhCScenoramaMessageHandler::IComMessage> VhCScenoramaMessageHandler::DisplayWarning(
    std::int32_t id, const std::string& text, const std::string& parameter, bool created_only) {
  ComPtr<IComMessage> message = Submit(id, 2, 1, text, parameter);
  if (message && !created_only) {
    std::int32_t answer = 0;
    kt::com::Check(service_->ShowMessage(message.Get(), nullptr, "", &answer),
                   IMessageService::kIid);
  }
  return message;
}

// Takes the same path as DisplayWarning, with severity 3 in place of 2.
ComPtr<VhCScenoramaMessageHandler::IComMessage> VhCScenoramaMessageHandler::DisplayError(
    std::int32_t id, const std::string& text, const std::string& parameter, bool created_only) {
  ComPtr<IComMessage> message = Submit(id, 3, 1, text, parameter);
  if (message && !created_only) {
    std::int32_t answer = 0;
    kt::com::Check(service_->ShowMessage(message.Get(), nullptr, "", &answer),
                   IMessageService::kIid);
  }
  return message;
}

// A result of 0 covers a missing service and a failed display. Submitting can still raise, because
// only DisplayMessageStack catches errors.
std::int32_t VhCScenoramaMessageHandler::DisplayQuestion(std::int32_t id, const std::string& text,
                                                         const std::string& parameter) {
  ComPtr<IComMessage> message = Submit(id, 6, 5, text, parameter);
  if (!message) return 0;
  return DisplayMessageStack(message.Get(), nullptr, "");
}

std::int32_t VhCScenoramaMessageHandler::DisplayMessageStack(IComMessage* message,
                                                             IComMessage* parent,
                                                             const std::string& title) {
  if (!service_) return 0;
  try {
    // An empty title: the component's name from its string table.
    const std::string shown_title =
        title.empty() ? kt::res::ApplicationResources().StringOr(101, "Scenorama") : title;
    std::int32_t answer = 0;
    kt::com::Check(service_->ShowMessage(message, parent, shown_title, &answer),
                   IMessageService::kIid);
    return answer;
  } catch (const kt::com::ComError&) {
    // A failed display looks the same to the caller as an answer of 0.
    return 0;
  }
}

// Created on the first call and never deleted, so the pointer stays valid until the process ends.
// Its destructor never runs, so unregistering takes an explicit Shutdown.
VhCScenoramaMessageHandler* GetScenoramaMessageHandler() {
  static VhCScenoramaMessageHandler* handler = new VhCScenoramaMessageHandler;
  return handler;
}

// Falls back to what() when the error has no description. Trailing full stops and spaces go, so
// "Not found. " becomes "Not found" and can stand inside a longer sentence.
std::string MessageReason(const kt::com::ComError& error) {
  std::string reason = error.Description().empty() ? error.what() : error.Description();
  while (!reason.empty() && (reason.back() == '.' || reason.back() == ' ')) reason.pop_back();
  return reason;
}
