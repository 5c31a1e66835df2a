// The support chat: the id goes to the clipboard and into the note, the page opens through the
// recording URL opener, and every failure says that chat is unavailable.
#include "ui/support/support_chat.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include "ui/support/recording_prompts.h"
#include "ui/support/english_texts.h"
#include "ui/text/text_catalog.h"
#include "ui/widgets/widget_probe.h"

namespace brilvane {
namespace {

// Doubled braces become single literal ones, and the field may occur more than once. An unknown
// field or an unpaired brace gives no value at all, which the chat has to treat as a failure.
TEST(ChatNoteFormat, OnlyTheMachineIdFieldIsFilled) {
  EXPECT_EQ(format_machine_id_text("id: {machine_id}, {{literal}}", "7"), "id: 7, {literal}");
  EXPECT_EQ(format_machine_id_text("{machine_id}{machine_id}", "7"), "77");
  EXPECT_FALSE(format_machine_id_text("{other}", "7"));
  EXPECT_FALSE(format_machine_id_text("open { brace", "7"));
  EXPECT_FALSE(format_machine_id_text("close } brace", "7"));
}

// The two ids differ so that each check can tell which one was used: the first is the dialog's,
// the second the window's own, which serves when the first is empty.
TEST(SupportChat, OpensThePageWithTheIdAfterTheNote) {
  BRILVANE_WIDGET_TEST([] {
    test::RecordingPrompts prompts;
    QGuiApplication::clipboard()->setText("before");
    // The address carries blanks, a query and a fragment at once, to show that the blanks are
    // trimmed and the new parameters join the existing query ahead of "#top".
    open_online_chat(" https://chat.example/page?lang=en#top ", "11111111111111111111", "22222222222222222222",
                     test::english_texts(), prompts, nullptr);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "11111111111111111111");
    ASSERT_EQ(prompts.kinds(), QStringList{"information"});
    EXPECT_EQ(prompts.boxes[0].title, test::english_texts().text("chat_copy_title"));
    // The guide follows the filled note after one blank line.
    const QString note = test::english_texts().text("chat_copy_note").replace("{machine_id}", "11111111111111111111") + "\n\n" +
                         test::english_texts().text("feedback_guide");
    EXPECT_EQ(prompts.boxes[0].text, note);
    ASSERT_EQ(prompts.opened.size(), 1u);
    EXPECT_EQ(prompts.opened[0].toString(QUrl::FullyEncoded),
              "https://chat.example/page?lang=en&uid=11111111111111111111&machine_id=11111111111111111111#top");

    // An empty id from the dialog: the window's own id is used everywhere.
    open_online_chat("https://chat.example/", "", "22222222222222222222", test::english_texts(), prompts, nullptr);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "22222222222222222222");
    EXPECT_TRUE(prompts.boxes.back().text.contains("22222222222222222222"));
    // An address without a query gets one that starts with uid, with no stray separator before it.
    EXPECT_EQ(prompts.opened.back().query(), "uid=22222222222222222222&machine_id=22222222222222222222");
  });
}

// The desktop is set to refuse every address, yet that matters just for the last case: the others
// are turned down before the clipboard is touched or a note is shown.
TEST(SupportChat, EveryFailureSaysChatIsUnavailable) {
  BRILVANE_WIDGET_TEST([] {
    const QString unavailable = test::english_texts().text("chat_url_missing");
    struct Case {
      std::string address;
      bool clipboard_set;
      QStringList boxes;
    };
    // Each case gives the address, whether the id reaches the clipboard, and the boxes in order.
    // In the last one the note comes first, because the id is copied and announced before the page
    // is opened.
    const std::vector<Case> cases = {
        {"", false, {"warning"}},
        {"   ", false, {"warning"}},
        {"file:///etc/passwd", false, {"warning"}},
        {"javascript:alert(1)", false, {"warning"}},
        {"https://chat.example/", true, {"information", "warning"}},  // the desktop refuses
    };
    for (const Case& c : cases) {
      test::RecordingPrompts prompts;
      prompts.open_result = false;
      // Puts back a known text for each case, so that an id copied by an earlier one cannot pass
      // for this one's.
      QGuiApplication::clipboard()->setText("before");
      open_online_chat(c.address, "1", "2", test::english_texts(), prompts, nullptr);
      EXPECT_EQ(prompts.kinds(), c.boxes) << c.address;
      // The last box is the one compared, since the refused page has an information box before its
      // warning.
      EXPECT_EQ(prompts.boxes.back().text, unavailable) << c.address;
      EXPECT_EQ(prompts.boxes.back().title, test::english_texts().text("feedback"));
      EXPECT_EQ(QGuiApplication::clipboard()->text() == "1", c.clipboard_set) << c.address;
    }

    // A note with a field other than machine_id: the id is already copied, no page opens.
    TextTable broken = test::english_texts();
    // "{id}" is not a field the note knows, so formatting fails after the copy; the warning then
    // stands alone, without the information box.
    broken.set("chat_copy_note", "id {id}");
    test::RecordingPrompts prompts;
    open_online_chat("https://chat.example/", "1", "2", broken, prompts, nullptr);
    EXPECT_EQ(prompts.kinds(), QStringList{"warning"});
    EXPECT_TRUE(prompts.opened.empty());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "1");

    // Without a guide text the note ends with the copy note itself.
    TextTable no_guide = test::english_texts();
    // An empty guide must take its blank line with it, or the note would end in line breaks.
    no_guide.set("feedback_guide", "");
    test::RecordingPrompts plain;
    open_online_chat("https://chat.example/", "1", "2", no_guide, plain, nullptr);
    EXPECT_FALSE(plain.boxes[0].text.endsWith("\n"));
    EXPECT_FALSE(plain.boxes[0].text.contains(test::english_texts().text("feedback_guide")));
  });
}

}  // namespace
}  // namespace brilvane
