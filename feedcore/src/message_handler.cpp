/*
 * Submits messages to a COM message service and optionally shows them, usually through one
 * process-wide handler. Init has to succeed first, because it creates and registers the service;
 * until then submissions quietly yield null. Texts pass from the public calls through Submit,
 * which packs them into a parameter list, to SubmitList, the one place that calls SubmitMessage.
 * COM errors end here as a null message or a 0 answer instead of reaching the caller. OnMessage
 * also gathers messages under one root message, which GetMessageStack hands out before the next
 * collection starts.
 */
#include "feedcore/message_handler.h"

#include <new>

#include "kt/base/text.h"
#include "kt/com/error.h"
#include "kt/com/variant.h"

namespace SimulationDataPoints {

namespace MS = Varnholt_Common_MessageHandler_MessageService_Export;
namespace MH = Varnholt_Common_MessageHandler;

std::unique_ptr<VhCSimulationDataPointsMessageHandler>
    VhCSimulationDataPointsMessageHandler::m_tsingletonInstance;
// Shared by all handlers, whereas the service pointer belongs to each object; Init therefore tests
// both.
bool VhCSimulationDataPointsMessageHandler::s_bCreated = false;

// The new handler has no service yet, so its messages are dropped until Init has been called on
// it.
VhCSimulationDataPointsMessageHandler* VhCSimulationDataPointsMessageHandler::Instance() {
  if (!m_tsingletonInstance) {
    m_tsingletonInstance = std::make_unique<VhCSimulationDataPointsMessageHandler>();
  }
  return m_tsingletonInstance.get();
}

// Ownership moves to the caller and the static pointer becomes null, so the next Instance call
// builds a fresh handler that needs its own Init.
std::unique_ptr<VhCSimulationDataPointsMessageHandler>
VhCSimulationDataPointsMessageHandler::ReleaseInstance() {
  return std::move(m_tsingletonInstance);
}

VhCSimulationDataPointsMessageHandler::VhCSimulationDataPointsMessageHandler() = default;

// Written out member by member, as is operator=; a new field has to be added in both places or
// copies lose it.
VhCSimulationDataPointsMessageHandler::VhCSimulationDataPointsMessageHandler(
    const VhCSimulationDataPointsMessageHandler& other)
    : m_pService(other.m_pService),
      m_pMessageStack(other.m_pMessageStack),
      m_bQuietMode(other.m_bQuietMode),
      m_lLastMessageId(other.m_lLastMessageId),
      m_eLastMessageSeverity(other.m_eLastMessageSeverity),
      m_strLastMessageText(other.m_strLastMessageText),
      m_strLastMessageParameter(other.m_strLastMessageParameter) {}

VhCSimulationDataPointsMessageHandler& VhCSimulationDataPointsMessageHandler::operator=(
    const VhCSimulationDataPointsMessageHandler& other) {
  if (this == &other) return *this;
  m_pService = other.m_pService;
  m_pMessageStack = other.m_pMessageStack;
  m_bQuietMode = other.m_bQuietMode;
  m_lLastMessageId = other.m_lLastMessageId;
  m_eLastMessageSeverity = other.m_eLastMessageSeverity;
  m_strLastMessageText = other.m_strLastMessageText;
  m_strLastMessageParameter = other.m_strLastMessageParameter;
  return *this;
}

VhCSimulationDataPointsMessageHandler::~VhCSimulationDataPointsMessageHandler() {
  // The service goes with its handler: unless the current singleton still holds it, a new
  // handler must create it again rather than drop every message.
  if (m_pService) {
    const VhCSimulationDataPointsMessageHandler* current = m_tsingletonInstance.get();
    // The current pointer is null once ReleaseInstance has handed the singleton out, and the flag
    // is cleared then too. Init returns this flag even when its creation attempt failed, so a
    // stale true would report a service that the new handler does not have.
    if (current == nullptr || current == this || !(current->m_pService == m_pService)) {
      s_bCreated = false;
    }
  }
  ReleaseAll();
}

// Unregisters while the pointer is still held, then drops it. A second call finds null and does
// nothing, so the destructor may follow Destroy. The fields describing the last message keep their
// values.
void VhCSimulationDataPointsMessageHandler::ReleaseAll() {
  if (m_pService) m_pService->UnregisterMessageSource();  // a failure changes nothing here
  m_pService = nullptr;
  m_pMessageStack = nullptr;
}

bool VhCSimulationDataPointsMessageHandler::Init(std::int32_t /*id*/, const std::string& /*name*/) {
  if (!s_bCreated || !m_pService) {
    try {
      kt::com::ComPtr<IMessageService> service;
      // Works on a local pointer: the member and the flag are set only after both creation and
      // registration have succeeded, so a failed registration leaves them as they were.
      kt::com::Check(service.CreateInstance(MS::CLSID_MessageService, nullptr, CLSCTX_ALL),
                     IMessageService::kIid);
      service.Call(&IMessageService::RegisterMessageSource, kSourceNumber, kSourceSubNumber,
                   std::string(kSourceName));
      m_pService = std::move(service);
      s_bCreated = true;
    } catch (const kt::com::ComError&) {
      // The next Init tries again.
    }
  }
  return s_bCreated;
}

// Returns the flag just cleared, so the result is false on every call and says nothing about
// success. A later Init creates and registers the service again.
bool VhCSimulationDataPointsMessageHandler::Destroy() {
  ReleaseAll();
  s_bCreated = false;
  return s_bCreated;
}

VhCSimulationDataPointsMessageHandler::Severity
VhCSimulationDataPointsMessageHandler::QuietSeverity(Severity severity) const {
  // In quiet mode the values 0 to 6 become Severity_Quiet, for example 3 is replaced while 7
  // passes unchanged. Only the SubmitChildMessage overloads come through here; the Display methods
  // that call Submit directly keep their severity.
  if (m_bQuietMode && severity >= 0 && severity <= 6) return MS::Severity_Quiet;
  return severity;
}

kt::com::ComPtr<VhCSimulationDataPointsMessageHandler::IParameterListCollection>
VhCSimulationDataPointsMessageHandler::MakeParameters(const std::string& text,
                                                      const std::string& parameter) {
  kt::com::ComPtr<IParameterListCollection> list;
  kt::com::Check(list.CreateInstance(MH::CLSID_ParameterListCollection, nullptr, CLSCTX_ALL),
                 IParameterListCollection::kIid);
  // Empty strings are left out rather than added as blanks, so the entries shift: with an empty
  // text and the parameter "x", "x" is the first entry. Errors leave as ComError, which Submit
  // catches.
  if (!text.empty()) list.Call(&IParameterListCollection::Add, VARIANT(text));
  if (!parameter.empty()) list.Call(&IParameterListCollection::Add, VARIANT(parameter));
  return list;
}

VhCSimulationDataPointsMessageHandler::MessagePtr VhCSimulationDataPointsMessageHandler::SubmitList(
    std::int32_t id, Severity severity, DialogFormat format, IParameterListCollection* parameters,
    IComMessage* parent) {
  // Without a service this returns null, the same result as a failed call, so callers need only
  // one test.
  if (!m_pService) return nullptr;
  try {
    MessagePtr message;
    m_pService.Call(&IMessageService::SubmitMessage, id, severity, format, parameters, parent,
                    message.Put());
    return message;
  } catch (const kt::com::ComError&) {
    return nullptr;
  }
}

VhCSimulationDataPointsMessageHandler::MessagePtr VhCSimulationDataPointsMessageHandler::Submit(
    std::int32_t id, Severity severity, DialogFormat format, const std::string& text,
    const std::string& parameter, IComMessage* parent) {
  if (!m_pService) return nullptr;
  // This block is needed for MakeParameters, which can throw; SubmitList already handles its own
  // errors.
  try {
    kt::com::ComPtr<IParameterListCollection> list = MakeParameters(text, parameter);
    return SubmitList(id, severity, format, list.Get(), parent);
  } catch (const kt::com::ComError&) {
    return nullptr;
  }
}

void VhCSimulationDataPointsMessageHandler::Show(IComMessage* message, IComMessage* parent) {
  // Accepting null lets callers pass on the result of a failed Submit unchecked. The answer from
  // the service is discarded; AskQuestion is the variant that returns it.
  if (!m_pService || message == nullptr) return;
  try {
    std::int32_t answer = 0;
    m_pService.Call(&IMessageService::ShowMessage, message, parent, std::string(), &answer);
  } catch (const kt::com::ComError&) {
  }
}

// ---- collecting

void VhCSimulationDataPointsMessageHandler::OnMessage(std::int32_t id, Severity severity,
                                                      const std::string& text,
                                                      const std::string& parameter) {
  if (!m_pService) return;
  // The first message becomes the root and later ones its children. If submitting the root fails,
  // the pointer stays null and the next message is tried as root instead.
  if (!m_pMessageStack) {
    m_pMessageStack =
        SubmitChildMessage(id, severity, MS::DialogFormat_MessageLog, text, parameter, nullptr);
  } else if (!(id == m_lLastMessageId && kt::EqualsIgnoreCase(text, m_strLastMessageText) &&
               kt::EqualsIgnoreCase(parameter, m_strLastMessageParameter))) {
    // Skipped only for a direct repeat of id, text and parameter; severity is not compared. For
    // example 5 "A", 5 "a", 6 "B", 5 "A" with equal parameters gives a root, nothing, a child and
    // another child.
    SubmitChildMessage(id, severity, MS::DialogFormat_MessageLog, text, parameter,
                       m_pMessageStack.Get());
  }
  // Recorded even for a skipped repeat or a failed submission. The severity is kept as passed in,
  // because DisplayLastMessage applies quiet mode itself.
  m_lLastMessageId = id;
  m_eLastMessageSeverity = severity;
  m_strLastMessageText = text;
  m_strLastMessageParameter = parameter;
}

VhCSimulationDataPointsMessageHandler::MessagePtr
VhCSimulationDataPointsMessageHandler::GetMessageStack() {
  // The local pointer has to be taken before the reset clears the member. The result is null when
  // nothing was collected.
  MessagePtr stack = m_pMessageStack;
  ResetMessageStack();
  return stack;
}

void VhCSimulationDataPointsMessageHandler::ResetMessageStack() {
  m_pMessageStack = nullptr;
  m_lLastMessageId = 0;
  m_strLastMessageText.clear();
  m_strLastMessageParameter.clear();
}

// Has to run before GetMessageStack or ResetMessageStack, since both clear the id and texts used
// here. The message is submitted without a parent, outside the collected stack.
void VhCSimulationDataPointsMessageHandler::DisplayLastMessage() {
  SubmitChildMessage(m_lLastMessageId, m_eLastMessageSeverity, MS::DialogFormat_Default,
                     m_strLastMessageText, m_strLastMessageParameter, nullptr);
}

// ---- submitting and showing

VhCSimulationDataPointsMessageHandler::MessagePtr
VhCSimulationDataPointsMessageHandler::SubmitChildMessage(std::int32_t id, Severity severity,
                                                          DialogFormat format,
                                                          IParameterListCollection* parameters,
                                                          IComMessage* parent) {
  // Takes a ready-made parameter list, so it goes straight to SubmitList and skips MakeParameters.
  return SubmitList(id, QuietSeverity(severity), format, parameters, parent);
}

VhCSimulationDataPointsMessageHandler::MessagePtr
VhCSimulationDataPointsMessageHandler::SubmitChildMessage(std::int32_t id, Severity severity,
                                                          DialogFormat format,
                                                          const std::string& text,
                                                          const std::string& parameter,
                                                          IComMessage* parent) {
  return Submit(id, QuietSeverity(severity), format, text, parameter, parent);
}

VhCSimulationDataPointsMessageHandler::MessagePtr VhCSimulationDataPointsMessageHandler::SubmitInfo(
    std::int32_t id, const std::string& text, const std::string& parameter, IComMessage* parent) {
  // Going through SubmitChildMessage makes this subject to quiet mode, unlike DisplayInfo.
  return SubmitChildMessage(id, MS::Severity_Information, MS::DialogFormat_MessageLog, text,
                            parameter, parent);
}

VhCSimulationDataPointsMessageHandler::MessagePtr
VhCSimulationDataPointsMessageHandler::DisplayChildMessage(std::int32_t id, Severity severity,
                                                           DialogFormat format,
                                                           const std::string& text,
                                                           const std::string& parameter,
                                                           IComMessage* parent) {
  // Keeps the given severity even in quiet mode. The message is returned even if showing it fails,
  // since Show swallows the error.
  MessagePtr message = Submit(id, severity, format, text, parameter, parent);
  Show(message.Get(), parent);
  return message;
}

VhCSimulationDataPointsMessageHandler::MessagePtr
VhCSimulationDataPointsMessageHandler::DisplayInfo(std::int32_t id, const std::string& text,
                                                   const std::string& parameter) {
  // Only submitted, with no ShowMessage call from here; DisplayWarning works the same way.
  return Submit(id, MS::Severity_Information, MS::DialogFormat_MessageLog, text, parameter,
                nullptr);
}

VhCSimulationDataPointsMessageHandler::MessagePtr
VhCSimulationDataPointsMessageHandler::DisplayInfo(std::int32_t id, DialogFormat format,
                                                   const std::string& text,
                                                   const std::string& parameter) {
  return Submit(id, MS::Severity_Information, format, text, parameter, nullptr);
}

void VhCSimulationDataPointsMessageHandler::DisplayWarning(std::int32_t id, const std::string& text,
                                                           const std::string& parameter) {
  Submit(id, MS::Severity_Warning, MS::DialogFormat_MessageLog, text, parameter, nullptr);
}

void VhCSimulationDataPointsMessageHandler::DisplayError(std::int32_t id, const std::string& text,
                                                         const std::string& parameter) {
  MessagePtr message =
      Submit(id, MS::Severity_Error, MS::DialogFormat_Ok, text, parameter, nullptr);
  // Errors are explicitly shown after submission, with an Ok dialog format. A null message from a
  // failed Submit makes this a no-op.
  Show(message.Get(), nullptr);
}

void VhCSimulationDataPointsMessageHandler::DisplayQuestion(std::int32_t id,
                                                            const std::string& text,
                                                            const std::string& parameter,
                                                            DialogFormat /*format*/) {
  // The format argument is ignored in favour of yes/no, and the user's answer is lost in Show; use
  // AskQuestion where the answer matters.
  MessagePtr message =
      Submit(id, MS::Severity_Question, MS::DialogFormat_YesNo, text, parameter, nullptr);
  Show(message.Get(), nullptr);
}

std::int32_t VhCSimulationDataPointsMessageHandler::AskQuestion(std::int32_t id,
                                                                const std::string& text,
                                                                const std::string& parameter) {
  MessagePtr message =
      Submit(id, MS::Severity_Question, MS::DialogFormat_YesNo, text, parameter, nullptr);
  // 0 is returned whenever the question could not be submitted or shown, so callers should not
  // read 0 as a definite reply.
  if (!m_pService || !message) return 0;
  try {
    std::int32_t answer = 0;
    m_pService.Call(&IMessageService::ShowMessage, message.Get(), nullptr, std::string(), &answer);
    return answer;
  } catch (const kt::com::ComError&) {
    return 0;
  }
}

void VhCSimulationDataPointsMessageHandler::DisplayTrace(std::int32_t id, const std::string& text,
                                                         const std::string& parameter) {
  // The log-file-only format is what sets this and the two methods below apart from the Display
  // methods; none of them calls Show.
  Submit(id, MS::Severity_Trace, MS::DialogFormat_LogFileOnly, text, parameter, nullptr);
}

void VhCSimulationDataPointsMessageHandler::InfoToLogfile(std::int32_t id, const std::string& text,
                                                          const std::string& parameter) {
  Submit(id, MS::Severity_Information, MS::DialogFormat_LogFileOnly, text, parameter, nullptr);
}

void VhCSimulationDataPointsMessageHandler::ErrorToLogfile(std::int32_t id, const std::string& text,
                                                           const std::string& parameter) {
  Submit(id, MS::Severity_Error, MS::DialogFormat_LogFileOnly, text, parameter, nullptr);
}

}  // namespace SimulationDataPoints
