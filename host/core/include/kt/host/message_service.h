// The host's message service: numbered user messages of registered sources, with a severity, a
// dialog format and a parameter list; messages can be grouped under a parent message and shown
// as dialogs that return the user's answer.
//
// Each created service object is one client (one message source). All clients write into the
// process-wide kt::host::MessageLog, which records every message (tests read it), writes it to
// the log (kt/base/log.h) and answers shown messages through a scriptable responder.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kt/com/com.h"
#include "kt/com/variant.h"

namespace Varnholt_Common_MessageHandler_MessageService_Export {

enum Severity : std::int32_t {
  Severity_Trace = 0,
  Severity_Information = 1,
  Severity_Warning = 2,
  Severity_Error = 3,
  Severity_Question = 6,
  Severity_Quiet = 8,  // recorded only
};

enum DialogFormat : std::int32_t {
  DialogFormat_Default = 0,
  DialogFormat_Ok = 1,           // a dialog with OK (errors)
  DialogFormat_YesNo = 5,        // a question with Yes and No
  DialogFormat_LogFileOnly = 7,  // written to the log file only
  DialogFormat_MessageLog = 8,   // listed in the message log, no dialog
};

}  // namespace Varnholt_Common_MessageHandler_MessageService_Export

namespace Varnholt_Common_MessageHandler {

inline constexpr CLSID CLSID_ParameterListCollection =
    kt::com::MakeGuid("{F3C8E946-1707-4279-B776-6177A762DE07}");

// A list of message parameters (texts, or any value that converts to text).
struct IParameterListCollection : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{E361DF9C-0CB5-4906-A4EF-7AD99627DDCC}");

  virtual HRESULT Add(const VARIANT& value) = 0;
  virtual HRESULT GetCount(std::int32_t* count) = 0;
  virtual HRESULT GetItem(std::int32_t index, VARIANT* value) = 0;  // DISP_E_BADINDEX
};

// One submitted message; messages submitted with it as parent are its children.
struct IComMessage : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{2F77C7DC-0922-4D56-AC6F-BBAD34F0BB26}");

  virtual HRESULT GetId(std::int32_t* id) = 0;
  virtual HRESULT GetSeverity(std::int32_t* severity) = 0;
  virtual HRESULT GetDialogFormat(std::int32_t* format) = 0;
  virtual HRESULT GetSourceName(BSTR* name) = 0;
  virtual HRESULT GetParameters(IParameterListCollection** parameters) = 0;
  virtual HRESULT GetChildCount(std::int32_t* count) = 0;
  virtual HRESULT GetChild(std::int32_t index, IComMessage** child) = 0;  // DISP_E_BADINDEX
};

}  // namespace Varnholt_Common_MessageHandler

namespace Varnholt_Common_MessageHandler_MessageService_Export {

inline constexpr CLSID CLSID_MessageService =
    kt::com::MakeGuid("{AAD37498-B72D-4806-AAE4-7303FEC122E2}");

struct IMessageService : IUnknown {
  static constexpr IID kIid = kt::com::MakeGuid("{C911C0DB-6DC5-437A-B323-D55662FD7D69}");

  virtual HRESULT UnregisterMessageSource() = 0;
  virtual HRESULT RegisterMessageSource(std::int32_t number, std::int32_t sub_number,
                                        const BSTR& name) = 0;
  // Shows a message (and its children) as a dialog; *answer receives the button pressed
  // (kt::host::kAnswer...). E_POINTER for a null message.
  virtual HRESULT ShowMessage(Varnholt_Common_MessageHandler::IComMessage* message,
                              Varnholt_Common_MessageHandler::IComMessage* parent,
                              const BSTR& title, std::int32_t* answer) = 0;
  // Records a message of this client's source (E_UNEXPECTED before RegisterMessageSource);
  // with a parent the new message becomes the parent's child. Parameters may be null.
  virtual HRESULT SubmitMessage(
      std::int32_t id, Severity severity, DialogFormat format,
      Varnholt_Common_MessageHandler::IParameterListCollection* parameters,
      Varnholt_Common_MessageHandler::IComMessage* parent,
      Varnholt_Common_MessageHandler::IComMessage** message) = 0;
};

}  // namespace Varnholt_Common_MessageHandler_MessageService_Export

namespace kt::host {

// Dialog answers.
inline constexpr std::int32_t kAnswerOk = 1;
inline constexpr std::int32_t kAnswerCancel = 2;
inline constexpr std::int32_t kAnswerYes = 6;
inline constexpr std::int32_t kAnswerNo = 7;

struct RecordedMessage {
  std::size_t index = 0;  // position in the log
  std::string source;     // the registered source text ("Scenorama")
  std::int32_t source_number = 0;
  std::int32_t source_sub_number = 0;
  std::int32_t id = 0;
  std::int32_t severity = 0;
  std::int32_t dialog_format = 0;
  std::vector<std::string> parameters;  // each parameter as text
  std::optional<std::size_t> parent;    // index of the parent message
  bool shown = false;
  std::int32_t answer = 0;  // the answer when shown
  std::string title;        // the dialog title when shown
};

class MessageLog {
 public:
  static MessageLog& Instance();

  // Every recorded message, oldest first.
  std::vector<RecordedMessage> Messages() const;
  std::size_t Count() const;
  std::optional<RecordedMessage> Last() const;
  // Messages with the given id (all sources).
  std::vector<RecordedMessage> WithId(std::int32_t id) const;
  // Forgets the records (registered sources stay).
  void Clear();

  // Answers for shown messages. Order: the queued answers (consumed one per shown question),
  // then the responder, then the default answer.
  using Responder = std::function<std::optional<std::int32_t>(const RecordedMessage&)>;
  void SetResponder(Responder responder);
  void QueueAnswers(std::vector<std::int32_t> answers);
  // The default answer of a message id (for questions), replacing the general default.
  void SetDefaultAnswer(std::int32_t id, std::int32_t answer);
  // The documented defaults: a question is answered No (kAnswerNo) unless its id has a default
  // of its own, every other message OK (kAnswerOk).
  std::int32_t DefaultAnswer(const RecordedMessage& message) const;

  // Whoever shows the messages to the user (the stand-in host prints them): called outside the
  // log's lock for every recorded message (shown false), and again for a shown message once it
  // has its answer (shown true, answer set). nullptr removes it.
  using Listener = std::function<void(const RecordedMessage&)>;
  void SetListener(Listener listener);

  // Sources currently registered (by all clients), in registration order.
  std::vector<std::string> RegisteredSources() const;

  // Resets records, sources, answers and responder (tests).
  void Reset();

  // Used by the service objects.
  std::size_t Record(RecordedMessage message);
  std::int32_t Show(std::size_t index, const std::string& title);
  void AddSource(const std::string& name);
  void RemoveSource(const std::string& name);

 private:
  MessageLog();
  struct State;
  State* state_;
};

// Registers the message service and parameter-list classes in the class registry (done by
// RegisterHostClasses, kt/host/host.h).
void RegisterMessageServiceClasses();

// ---- Message texts --------------------------------------------------------------------------
// Every recorded message is written to the log as one readable line: the source, the id, the
// severity and the message's text with its parameters filled in ("[Scenorama] message 533
// (error, format 1): The graphics adapter "llvmpipe" (Mesa) is not supported: ..."). The text
// comes from the component's string table when its text source has one for the id, else from the
// host's catalogue; a message without a known text lists its non-empty parameters.

// The host catalogue's text of a message id, with "%1" and "%2" for the two parameters.
std::optional<std::string> MessageCatalogueText(std::int32_t id);
// The text with "%1" ... "%9" replaced by the parameters (missing ones by nothing).
std::string FillMessageText(const std::string& text, const std::vector<std::string>& parameters);
// A source of message texts besides the catalogue (the host installs the components' string
// tables); nullptr removes it. Asked first.
using MessageTextSource = std::function<std::optional<std::string>(std::int32_t id)>;
void SetMessageTextSource(MessageTextSource source);
// The readable line of a recorded message, as the log shows it.
std::string DescribeMessage(const RecordedMessage& message);
// The text of a message id with "%1" ... for its parameters: the text source's, else the
// catalogue's; nothing when neither knows the id.
std::optional<std::string> KnownMessageText(std::int32_t id);
// The message's own text with its parameters filled in (a message without a known text lists
// its non-empty parameters, quoted); empty when there is nothing to say.
std::string MessageText(const RecordedMessage& message);
// "information", "warning", "error", "question", ...
const char* SeverityName(std::int32_t severity);
// True for a question (severity question or a Yes/No dialog).
bool IsQuestion(const RecordedMessage& message);

}  // namespace kt::host
