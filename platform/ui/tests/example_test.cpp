// The example of docs/ui-layer.md, kept compiling and passing here.
#include <string>

#include "ui_test_support.h"

namespace example {

using namespace kt::ui;

// A modal prompt with three answers.
class SaveTrackPrompt : public Dialog {
 public:
  static constexpr std::uint32_t kTemplate = 6686;
  enum Answer { kYes = 0, kNo = 1, kNoToAll = 2 };

  explicit SaveTrackPrompt(Window* parent = nullptr) : Dialog(kTemplate, parent) {}
  void SetTrackName(std::string name) { track_ = std::move(name); }
  int GetAnswer() const { return answer_; }

  bool OnInitDialog() override {
    Dialog::OnInitDialog();
    // The sentence is put together once, as the dialog opens, so SetTrackName has to come before
    // DoModal; a name set later changes track_ but not the text already shown.
    SetDlgItemText(6687, "Do you want to save the simulation data of track " + track_ + "?");
    return true;
  }

  const MessageMap& GetMessageMap() const override {
    // Built on the first call and shared by later prompts, which works because it holds member
    // function pointers and no object. The base map is passed in so that these three commands add
    // to Dialog's own.
    static const MessageMap map = MessageMap(&Dialog::GetMessageMap())
                                      .Command(6689, &SaveTrackPrompt::OnYes)
                                      .Command(6690, &SaveTrackPrompt::OnNo)
                                      .Command(6691, &SaveTrackPrompt::OnNoToAll);
    return map;
  }

 private:
  void OnYes() { Answer(kYes); }
  void OnNo() { Answer(kNo); }
  void OnNoToAll() { Answer(kNoToAll); }
  // The three buttons end the dialog with the same IDOK, so DoModal's result says that a button
  // was pressed and GetAnswer says which one. answer_ is set first so that it is in place when
  // EndDialog runs.
  void Answer(int answer) {
    answer_ = answer;
    EndDialog(IDOK);
  }

  std::string track_;
  int answer_ = kNoToAll;  // closing the prompt any other way answers "no to all"
};

// The template, here built in code; normally it comes from the resource library.
DialogLayout PromptTemplate() {
  DialogLayout layout;
  layout.id = SaveTrackPrompt::kTemplate;
  layout.caption = "Save Track Simulation Data";
  layout.rect = {0, 0, 330, 110};
  layout.Add(6687, "Static", "", WS_VISIBLE, {10, 10, 320, 50})
      .Add(6689, "Button", "Yes", WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, {10, 70, 90, 95})
      .Add(6690, "Button", "No", WS_VISIBLE | WS_TABSTOP, {100, 70, 180, 95})
      .Add(6691, "Button", "No to &All", WS_VISIBLE | WS_TABSTOP, {190, 70, 270, 95});
  return layout;
}

using kt::ui::testing::UiTest;

TEST_F(UiTest, DocumentedPromptExample) {
  // The prompt carries just the number 6686, so its layout must be registered under that id before
  // DoModal.
  RegisterDialogLayout(PromptTemplate());

  SaveTrackPrompt prompt;
  prompt.SetTrackName("Run 2");
  responder_.QueueDialogDriver(SaveTrackPrompt::kTemplate, [](Dialog& d) {
    EXPECT_EQ(d.GetDlgItemText(6687), "Do you want to save the simulation data of track Run 2?");
    d.PressButton(6690);  // "No"
  });
  EXPECT_EQ(prompt.DoModal(), IDOK);
  EXPECT_EQ(prompt.GetAnswer(), SaveTrackPrompt::kNo);

  SaveTrackPrompt escaped;
  // Escape reaches none of the three button handlers, so answer_ keeps its initial kNoToAll while
  // DoModal gives IDCANCEL.
  responder_.QueueDialogDriver(SaveTrackPrompt::kTemplate,
                               [](Dialog& d) { SimulateKeyStroke(d.GetHandle(), VK_ESCAPE); });
  EXPECT_EQ(escaped.DoModal(), IDCANCEL);
  EXPECT_EQ(escaped.GetAnswer(), SaveTrackPrompt::kNoToAll);
}

}  // namespace example
