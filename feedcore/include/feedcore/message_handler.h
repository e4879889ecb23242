// The data point library's one process-wide access to the host's message service: the data
// points form one message source ("Simulation Data Points"), submit messages by numeric id with
// two text parameters, and collect the messages they raise while the data path runs into one
// message stack that the visualisation component fetches and shows when it suits.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "kt/com/ptr.h"
#include "kt/host/message_service.h"

namespace SimulationDataPoints {

class VhCSimulationDataPointsMessageHandler {
 public:
  using Severity = Varnholt_Common_MessageHandler_MessageService_Export::Severity;
  using DialogFormat = Varnholt_Common_MessageHandler_MessageService_Export::DialogFormat;
  using IMessageService = Varnholt_Common_MessageHandler_MessageService_Export::IMessageService;
  using IComMessage = Varnholt_Common_MessageHandler::IComMessage;
  using IParameterListCollection = Varnholt_Common_MessageHandler::IParameterListCollection;
  using MessagePtr = kt::com::ComPtr<IComMessage>;

  // The message source of the data points.
  static constexpr std::int32_t kSourceNumber = 31;
  static constexpr std::int32_t kSourceSubNumber = 0;
  static constexpr const char* kSourceName = "Simulation Data Points";

  // The handler, created on first use (no service, empty stack, quiet mode off).
  static VhCSimulationDataPointsMessageHandler* Instance();
  // Detaches the handler and hands it to the caller; the next Instance() creates a new one.
  static std::unique_ptr<VhCSimulationDataPointsMessageHandler> ReleaseInstance();

  VhCSimulationDataPointsMessageHandler();
  // Copies share the service and the stack and copy quiet mode and the last message.
  VhCSimulationDataPointsMessageHandler(const VhCSimulationDataPointsMessageHandler& other);
  VhCSimulationDataPointsMessageHandler& operator=(
      const VhCSimulationDataPointsMessageHandler& other);
  // Releases the service and the stack. Destroying the handler that holds the service also
  // ends "created", so that a new handler creates the service again.
  virtual ~VhCSimulationDataPointsMessageHandler();

  // Creates the service and registers the source, once for the process (both arguments are
  // accepted and not used: every data point shares the one source). Returns whether the service
  // exists.
  bool Init(std::int32_t id, const std::string& name);
  // Unregisters from and releases the service, releases the stack; returns false.
  bool Destroy();
  bool GetQuietMode() const { return m_bQuietMode; }
  void SetQuietMode(bool quiet) { m_bQuietMode = quiet; }

  // Collects a message: the first becomes the stack, later ones its children; a repetition of
  // the last message (same id, text and parameter without regard to case) is dropped.
  void OnMessage(std::int32_t id, Severity severity, const std::string& text,
                 const std::string& parameter);
  // The collected stack (the caller's own reference; null when empty); the stack is emptied.
  MessagePtr GetMessageStack();
  // Drops the stack and forgets the last message.
  void ResetMessageStack();
  // Submits the last message again (dialog format 0, no parent).
  void DisplayLastMessage();

  // Submitting and showing. Each returns the new message where the operation gives one (null
  // without a service or when the host call fails).
  MessagePtr SubmitChildMessage(std::int32_t id, Severity severity, DialogFormat format,
                                IParameterListCollection* parameters, IComMessage* parent);
  MessagePtr SubmitChildMessage(std::int32_t id, Severity severity, DialogFormat format,
                                const std::string& text, const std::string& parameter,
                                IComMessage* parent);
  MessagePtr SubmitInfo(std::int32_t id, const std::string& text, const std::string& parameter,
                        IComMessage* parent);
  MessagePtr DisplayChildMessage(std::int32_t id, Severity severity, DialogFormat format,
                                 const std::string& text, const std::string& parameter,
                                 IComMessage* parent);
  MessagePtr DisplayInfo(std::int32_t id, const std::string& text, const std::string& parameter);
  MessagePtr DisplayInfo(std::int32_t id, DialogFormat format, const std::string& text,
                         const std::string& parameter);
  void DisplayWarning(std::int32_t id, const std::string& text, const std::string& parameter);
  void DisplayError(std::int32_t id, const std::string& text, const std::string& parameter);
  // Always a Yes/No question (format 5); the format argument is not used, the answer dropped.
  void DisplayQuestion(std::int32_t id, const std::string& text, const std::string& parameter,
                       DialogFormat format);
  // A Yes/No question (format 5) whose answer the caller needs: the answer (6 Yes, 7 No), 0
  // without a service or when it could not be shown.
  std::int32_t AskQuestion(std::int32_t id, const std::string& text, const std::string& parameter);
  void DisplayTrace(std::int32_t id, const std::string& text, const std::string& parameter);
  void InfoToLogfile(std::int32_t id, const std::string& text, const std::string& parameter);
  void ErrorToLogfile(std::int32_t id, const std::string& text, const std::string& parameter);

  // Whether the service has been created (process-wide).
  static bool IsCreated() { return s_bCreated; }

 private:
  // Submits with the given severity as is (no quiet mapping); null on failure.
  MessagePtr Submit(std::int32_t id, Severity severity, DialogFormat format,
                    const std::string& text, const std::string& parameter, IComMessage* parent);
  MessagePtr SubmitList(std::int32_t id, Severity severity, DialogFormat format,
                        IParameterListCollection* parameters, IComMessage* parent);
  // Shows a message under a parent; the answer is dropped.
  void Show(IComMessage* message, IComMessage* parent);
  Severity QuietSeverity(Severity severity) const;
  // A parameter list holding text and parameter, each only when not empty; null on failure.
  kt::com::ComPtr<IParameterListCollection> MakeParameters(const std::string& text,
                                                           const std::string& parameter);
  void ReleaseAll();

  static std::unique_ptr<VhCSimulationDataPointsMessageHandler> m_tsingletonInstance;
  static bool s_bCreated;

  kt::com::ComPtr<IMessageService> m_pService;
  MessagePtr m_pMessageStack;
  bool m_bQuietMode = false;
  std::int32_t m_lLastMessageId = 0;
  Severity m_eLastMessageSeverity =
      Varnholt_Common_MessageHandler_MessageService_Export::Severity_Trace;
  std::string m_strLastMessageText;
  std::string m_strLastMessageParameter;
};

}  // namespace SimulationDataPoints
