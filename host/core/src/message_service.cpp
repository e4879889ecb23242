/*
 * Records the messages that components submit, describes them in readable text and settles the
 * answer when one is shown. A client object registers a source name, submits a message and gets
 * back a message object that carries the position of its record in the process-wide log; showing
 * that object leads back to the record, where the answer and title are stored. Submitting fails
 * while the client has no registered source. The log's state lies behind one mutex that is not
 * recursive, so the listener and the responder are called only after it is released and may use
 * the log themselves.
 */
#include "kt/host/message_service.h"

#include <algorithm>
#include <deque>
#include <map>
#include <mutex>

#include "internal.h"
#include "kt/host/call_log.h"
#include "kt/base/log.h"
#include "kt/base/text.h"
#include "kt/com/object.h"
#include "kt/com/registry.h"

using Varnholt_Common_MessageHandler::IComMessage;
using Varnholt_Common_MessageHandler::IParameterListCollection;
using namespace Varnholt_Common_MessageHandler_MessageService_Export;

namespace kt::host {

// Gives a text for unknown values as well, so the result can go straight into a "%s" format.
const char* SeverityName(std::int32_t severity) {
  switch (severity) {
    case Severity_Trace:
      return "trace";
    case Severity_Information:
      return "information";
    case Severity_Warning:
      return "warning";
    case Severity_Error:
      return "error";
    case Severity_Question:
      return "question";
    case Severity_Quiet:
      return "quiet";
    default:
      return "severity?";
  }
}

namespace {

// Trace, quiet and unknown severities share the default and are logged at debug level. A question
// is logged like an information.
kt::LogLevel LevelOf(std::int32_t severity) {
  switch (severity) {
    case Severity_Information:
    case Severity_Question:
      return kt::LogLevel::kInfo;
    case Severity_Warning:
      return kt::LogLevel::kWarning;
    case Severity_Error:
      return kt::LogLevel::kError;
    default:
      return kt::LogLevel::kDebug;
  }
}

}  // namespace

// Either sign is enough: a warning with the yes/no format counts as a question too. This decides
// whether Show may use up a queued answer and whether DefaultAnswer looks for a yes/no answer or
// returns kAnswerOk.
bool IsQuestion(const RecordedMessage& m) {
  return m.severity == Severity_Question || m.dialog_format == DialogFormat_YesNo;
}

namespace {

// A list that only grows, indexed from 0 in the order of the Add calls. SubmitMessage reads it
// through the interface and turns each value into text.
class ParameterList final : public kt::com::Object<ParameterList, IParameterListCollection> {
 public:
  HRESULT Add(const VARIANT& value) override {
    values_.push_back(value);
    return S_OK;
  }
  HRESULT GetCount(std::int32_t* count) override {
    if (count == nullptr) return E_POINTER;
    *count = static_cast<std::int32_t>(values_.size());
    return S_OK;
  }
  HRESULT GetItem(std::int32_t index, VARIANT* value) override {
    if (value == nullptr) return E_POINTER;
    // With two values, the indexes 0 and 1 are accepted; 2 and -1 give DISP_E_BADINDEX and leave
    // the output untouched.
    if (index < 0 || static_cast<std::size_t>(index) >= values_.size()) return DISP_E_BADINDEX;
    *value = values_[static_cast<std::size_t>(index)];
    return S_OK;
  }

 private:
  std::vector<kt::com::Variant> values_;
};

// The handle a client holds for a submitted message. Its own data is fixed at creation except for
// the children. Whether the message was shown, and with which answer, is kept in the log's record
// and not here.
class ComMessage final : public kt::com::Object<ComMessage, IComMessage> {
 public:
  ComMessage(std::size_t record, std::int32_t id, std::int32_t severity, std::int32_t format,
             std::string source, kt::com::ComPtr<IParameterListCollection> parameters)
      : record_(record),
        id_(id),
        severity_(severity),
        format_(format),
        source_(std::move(source)),
        parameters_(std::move(parameters)) {}

  HRESULT GetId(std::int32_t* id) override { return Out(id, id_); }
  HRESULT GetSeverity(std::int32_t* severity) override { return Out(severity, severity_); }
  HRESULT GetDialogFormat(std::int32_t* format) override { return Out(format, format_); }
  HRESULT GetSourceName(BSTR* name) override {
    if (name == nullptr) return E_POINTER;
    *name = source_;
    return S_OK;
  }
  HRESULT GetParameters(IParameterListCollection** parameters) override {
    if (parameters == nullptr) return E_POINTER;
    return parameters_.CopyTo(parameters);
  }
  HRESULT GetChildCount(std::int32_t* count) override {
    return Out(count, static_cast<std::int32_t>(children_.size()));
  }
  // The output is cleared before the index is checked, so a bad index leaves a null pointer
  // behind.
  HRESULT GetChild(std::int32_t index, IComMessage** child) override {
    if (child == nullptr) return E_POINTER;
    *child = nullptr;
    if (index < 0 || static_cast<std::size_t>(index) >= children_.size()) return DISP_E_BADINDEX;
    return children_[static_cast<std::size_t>(index)].CopyTo(child);
  }

  // The parent holds its children, but a child has no pointer back, only a parent index in its log
  // record. The references therefore form no cycle between the two.
  void AddChild(IComMessage* child) { children_.emplace_back(child); }
  // The position in the log that Record returned. It refers to this message until the log is
  // cleared, after which positions start at 0 again.
  std::size_t Record() const { return record_; }

 private:
  static HRESULT Out(std::int32_t* out, std::int32_t value) {
    if (out == nullptr) return E_POINTER;
    *out = value;
    return S_OK;
  }

  std::size_t record_;
  std::int32_t id_, severity_, format_;
  std::string source_;
  kt::com::ComPtr<IParameterListCollection> parameters_;
  std::vector<kt::com::ComPtr<IComMessage>> children_;
};

// One client of the service: one message source.
class MessageServiceClient final : public kt::com::Object<MessageServiceClient, IMessageService> {
 public:
  // The host's own clean-up, not a call of the component: not recorded.
  ~MessageServiceClient() override { Unregister(); }

  HRESULT UnregisterMessageSource() override {
    RecordHostCall("MessageService.UnregisterMessageSource");
    return Unregister();
  }
  // Does the work for both the component's call and the destructor. The flag makes sure that one
  // registration removes one entry: names can occur more than once in the log, and a second
  // removal would take away the entry of another client with the same name. S_FALSE reports that
  // there was nothing to remove.
  HRESULT Unregister() {
    if (!registered_) return S_FALSE;
    MessageLog::Instance().RemoveSource(name_);
    registered_ = false;
    return S_OK;
  }
  HRESULT RegisterMessageSource(std::int32_t number, std::int32_t sub_number,
                                const BSTR& name) override {
    RecordHostCall([&] {
      return "MessageService.RegisterMessageSource " + std::to_string(number) + " " +
             std::to_string(sub_number) + " " + std::string(name);
    });
    // A client has one source at a time, so registering again replaces the earlier one. The old
    // entry must go before name_ is overwritten, since it is found by that name.
    if (registered_) MessageLog::Instance().RemoveSource(name_);
    number_ = number;
    sub_number_ = sub_number;
    name_ = name;
    registered_ = true;
    MessageLog::Instance().AddSource(name_);
    return S_OK;
  }
  HRESULT ShowMessage(IComMessage* message, IComMessage* parent, const BSTR& title,
                      std::int32_t* answer) override {
    (void)parent;
    RecordHostCall("MessageService.ShowMessage");
    // Set first, so that a call that fails below still leaves 0 as the answer.
    if (answer != nullptr) *answer = 0;
    // Only messages made by SubmitMessage carry a record position. A null pointer or another
    // implementation of the interface gives null here and is refused.
    auto* own = dynamic_cast<ComMessage*>(message);
    if (own == nullptr) return E_POINTER;
    const std::int32_t result = MessageLog::Instance().Show(own->Record(), title);
    if (answer != nullptr) *answer = result;
    return S_OK;
  }
  // Writes the log record first and then creates the message object around the record's position.
  // A listener therefore hears of the message before the caller has its object.
  HRESULT SubmitMessage(std::int32_t id, Severity severity, DialogFormat format,
                        IParameterListCollection* parameters, IComMessage* parent,
                        IComMessage** message) override {
    RecordHostCall([&] { return "MessageService.SubmitMessage " + std::to_string(id); });
    if (message != nullptr) *message = nullptr;
    if (!registered_) return E_UNEXPECTED;
    RecordedMessage record;
    record.source = name_;
    record.source_number = number_;
    record.source_sub_number = sub_number_;
    record.id = id;
    record.severity = severity;
    record.dialog_format = format;
    if (parameters != nullptr) {
      // Stays 0 if GetCount fails, and the message is then recorded without parameters.
      std::int32_t count = 0;
      parameters->GetCount(&count);
      for (std::int32_t i = 0; i < count; ++i) {
        kt::com::Variant v;
        // The record keeps texts, not the values themselves, so later changes to the caller's list
        // do not reach the log. A value that cannot be read is skipped and the following ones move
        // up.
        if (SUCCEEDED(parameters->GetItem(i, &v))) record.parameters.push_back(v.ToString());
      }
    }
    // A null or foreign parent is no error: the message is then recorded without a parent.
    auto* parent_message = dynamic_cast<ComMessage*>(parent);
    if (parent_message != nullptr) record.parent = parent_message->Record();
    const std::size_t index = MessageLog::Instance().Record(std::move(record));

    kt::com::ComPtr<ComMessage> created;
    const HRESULT hr = ComMessage::Make(&created, index, id, static_cast<std::int32_t>(severity),
                                        static_cast<std::int32_t>(format), name_,
                                        kt::com::ComPtr<IParameterListCollection>(parameters));
    // The log entry made above stays even if the object could not be created.
    if (FAILED(hr)) return hr;
    // Must come before Detach, which empties the pointer. If the caller asked for no object, the
    // reference held here ends with the function and only a parent keeps the message.
    if (parent_message != nullptr) parent_message->AddChild(created.Get());
    if (message != nullptr) *message = created.Detach();
    return S_OK;
  }

 private:
  bool registered_ = false;
  std::int32_t number_ = 0;
  std::int32_t sub_number_ = 0;
  std::string name_;
};

}  // namespace

// Everything here is read and written under the mutex. Sources may hold the same name several
// times, once for each registration; queued answers are taken from the front; defaults are found
// by message id.
struct MessageLog::State {
  mutable std::mutex mutex;
  std::vector<RecordedMessage> records;
  std::vector<std::string> sources;
  std::deque<std::int32_t> queued;
  Responder responder;
  Listener listener;
  std::map<std::int32_t, std::int32_t> defaults;
};

MessageLog::MessageLog() : state_(new State) {}

MessageLog& MessageLog::Instance() {
  // It is not destroyed at exit, so a client object that is released late can still remove its
  // source in its destructor.
  static MessageLog* log = new MessageLog;  // lives until the process ends
  return *log;
}

// Returns a copy, so the caller can go through it without the lock while other threads add
// messages.
std::vector<RecordedMessage> MessageLog::Messages() const {
  std::lock_guard lock(state_->mutex);
  return state_->records;
}
std::size_t MessageLog::Count() const {
  std::lock_guard lock(state_->mutex);
  return state_->records.size();
}
std::optional<RecordedMessage> MessageLog::Last() const {
  std::lock_guard lock(state_->mutex);
  if (state_->records.empty()) return std::nullopt;
  return state_->records.back();
}
std::vector<RecordedMessage> MessageLog::WithId(std::int32_t id) const {
  std::lock_guard lock(state_->mutex);
  std::vector<RecordedMessage> result;
  for (const auto& r : state_->records) {
    if (r.id == id) result.push_back(r);
  }
  return result;
}
// Drops the records only; sources, queued answers, defaults and both callbacks stay. The next
// message gets index 0.
void MessageLog::Clear() {
  std::lock_guard lock(state_->mutex);
  state_->records.clear();
}
void MessageLog::SetResponder(Responder responder) {
  std::lock_guard lock(state_->mutex);
  state_->responder = std::move(responder);
}
void MessageLog::SetListener(Listener listener) {
  std::lock_guard lock(state_->mutex);
  state_->listener = std::move(listener);
}
// Appends to what is still waiting: queueing {6} and then {7, 6} answers the next three questions
// with 6, 7 and 6.
void MessageLog::QueueAnswers(std::vector<std::int32_t> answers) {
  std::lock_guard lock(state_->mutex);
  state_->queued.insert(state_->queued.end(), answers.begin(), answers.end());
}
void MessageLog::SetDefaultAnswer(std::int32_t id, std::int32_t answer) {
  std::lock_guard lock(state_->mutex);
  state_->defaults[id] = answer;
}
// Takes the lock itself, so it must not be called with the lock held. A message that is no
// question gets kAnswerOk even if a default is set for its id; a question without one gets
// kAnswerNo.
std::int32_t MessageLog::DefaultAnswer(const RecordedMessage& message) const {
  if (!IsQuestion(message)) return kAnswerOk;
  std::lock_guard lock(state_->mutex);
  auto it = state_->defaults.find(message.id);
  return it != state_->defaults.end() ? it->second : kAnswerNo;
}
std::vector<std::string> MessageLog::RegisteredSources() const {
  std::lock_guard lock(state_->mutex);
  return state_->sources;
}
// Clients keep their own registered flag through this. When they unregister later, RemoveSource
// finds no entry and does nothing.
void MessageLog::Reset() {
  std::lock_guard lock(state_->mutex);
  state_->records.clear();
  state_->sources.clear();
  state_->queued.clear();
  state_->responder = nullptr;
  state_->listener = nullptr;
  state_->defaults.clear();
}

namespace {
MessageTextSource& TextSource() {
  static auto* source = new MessageTextSource;
  return *source;
}
}  // namespace

void SetMessageTextSource(MessageTextSource source) { TextSource() = std::move(source); }

// The installed source is asked first, so it can replace a catalogue text as well as add ids. If
// it returns nothing, the catalogue is used.
std::optional<std::string> KnownMessageText(std::int32_t id) {
  std::optional<std::string> text;
  if (TextSource()) text = TextSource()(id);
  if (!text) text = MessageCatalogueText(id);
  return text;
}

// Without a known text the parameters stand in for it, quoted and without the empty ones: {"a",
// "", "b"} gives "a", "b". With no parameters either, the result is empty.
std::string MessageText(const RecordedMessage& message) {
  if (const auto text = KnownMessageText(message.id)) {
    return FillMessageText(*text, message.parameters);
  }
  std::vector<std::string> given;
  for (const std::string& parameter : message.parameters) {
    if (!parameter.empty()) given.push_back("\"" + parameter + "\"");
  }
  return kt::Join(given, ", ");
}

std::string DescribeMessage(const RecordedMessage& message) {
  const std::string line =
      kt::Format("[%s] message %d (%s, format %d)", message.source.c_str(), message.id,
                 SeverityName(message.severity), message.dialog_format);
  const std::string text = MessageText(message);
  return text.empty() ? line : line + ": " + text;
}

std::size_t MessageLog::Record(RecordedMessage message) {
  // Done before the lock is taken, because it may call the installed text source, which is foreign
  // code.
  const std::string text = DescribeMessage(message);
  const kt::LogLevel level = LevelOf(message.severity);
  std::size_t index;
  Listener listener;
  {
    std::lock_guard lock(state_->mutex);
    // The size before the insertion is the new position. It is set in the message before the copy
    // is stored, so the record and the listener both see it.
    index = state_->records.size();
    message.index = index;
    state_->records.push_back(message);
    listener = state_->listener;
  }
  kt::Log(level, "message", text);
  if (listener) listener(message);
  return index;
}

// Settles the answer in a fixed order: a queued answer, then the responder, then the default. An
// index past the end returns 0 and changes nothing.
std::int32_t MessageLog::Show(std::size_t index, const std::string& title) {
  RecordedMessage message;
  Responder responder;
  std::optional<std::int32_t> answer;
  {
    std::lock_guard lock(state_->mutex);
    if (index >= state_->records.size()) return 0;
    message = state_->records[index];
    // Only questions use up queued answers, so an information shown in between does not shift
    // them. The responder is asked for other messages too.
    if (IsQuestion(message) && !state_->queued.empty()) {
      answer = state_->queued.front();
      state_->queued.pop_front();
    }
    responder = state_->responder;
  }
  if (!answer && responder) answer = responder(message);  // outside the lock: may submit
  if (!answer) answer = DefaultAnswer(message);
  Listener listener;
  {
    std::lock_guard lock(state_->mutex);
    // The lock was open while the responder ran, so the log may have been cleared; the position is
    // checked again before it is written to. The local copy is refreshed so that the listener sees
    // the answer and title.
    if (index < state_->records.size()) {
      auto& r = state_->records[index];
      r.shown = true;
      r.answer = *answer;
      r.title = title;
      message = r;
    }
    // Read again here, since the responder may have set another listener.
    listener = state_->listener;
  }
  if (listener) listener(message);
  kt::Logf(kt::LogLevel::kInfo, "message", "[%s] message %d shown (title \"%s\"), answer %d",
           message.source.c_str(), message.id, title.c_str(), *answer);
  return *answer;
}

void MessageLog::AddSource(const std::string& name) {
  std::lock_guard lock(state_->mutex);
  state_->sources.push_back(name);
}

void MessageLog::RemoveSource(const std::string& name) {
  std::lock_guard lock(state_->mutex);
  auto it = std::find(state_->sources.begin(), state_->sources.end(), name);
  // Removes one entry only, so a second client registered under the same name stays listed.
  if (it != state_->sources.end()) state_->sources.erase(it);
}

// Message objects have no class registered here; they come into being only through SubmitMessage.
void RegisterMessageServiceClasses() {
  auto& registry = kt::com::ClassRegistry::Instance();
  registry.RegisterClass<MessageServiceClient>(CLSID_MessageService);
  registry.RegisterClass<ParameterList>(
      Varnholt_Common_MessageHandler::CLSID_ParameterListCollection);
}

}  // namespace kt::host
