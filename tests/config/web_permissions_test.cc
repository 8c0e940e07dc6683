// The web permissions: who may notify, and the decision for every other request.
#include <halvora/config/web_permissions.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include <halvora/config/build_settings.h>

namespace halvora::config {
namespace {

using enum PermissionKind;
using enum PermissionAnswer;

// The test addresses are all valid; one that is not ends the test binary.
url::Url parsed(std::string_view text) {
  auto address = url::parse(text);
  if (!address) std::abort();
  return std::move(address).value();
}

const url::Url kFrontEnd = parsed("https://app.example.com/");

TEST(PermissionTable, HasOneRowPerKindInOrderWithNamesForDiagnosticsAndQuestions) {
  const auto table = permission_table();
  ASSERT_EQ(table.size(), static_cast<std::size_t>(other) + 1);
  for (std::size_t i = 0; i < table.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(static_cast<std::size_t>(table[i].kind), i);
    EXPECT_EQ(&permission_row(table[i].kind), &table[i]);
    EXPECT_FALSE(table[i].question.empty());
    // Diagnostic lines are ASCII, as every other one the shell writes.
    ASSERT_FALSE(table[i].name.empty());
    for (char c : table[i].name) EXPECT_TRUE(static_cast<unsigned char>(c) < 0x80) << table[i].name;
  }
}

TEST(DecidePermission, ApplicationPageGetsItsRow) {
  struct Row {
    PermissionKind kind;
    PermissionAnswer expected;
  };
  const Row rows[] = {
      {notifications, allow},  // granted at start too; asked again on a click
      {microphone, ask},
      {camera, ask},
      {microphone_and_camera, ask},
      {display_capture, ask},
      {location, ask},
      {pointer_lock, allow},
      {clipboard_read, ask},
      {device_info, refuse},  // until a camera or microphone is allowed
      {media_key_system, allow},
      {website_data_access, refuse},
      {other, refuse},
  };
  const PermissionAnswers none;
  for (const char* page : {"https://app.example.com/projeler", "https://app.example.com:443/x?y"}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(std::string(page) + " " + std::string(permission_row(row.kind).name));
      EXPECT_EQ(decide_permission(row.kind, parsed(page), kFrontEnd, none), row.expected);
    }
  }
}

TEST(DecidePermission, EveryOtherPageIsRefusedEverything) {
  PermissionAnswers allowed_all;
  for (const PermissionRow& row : permission_table()) allowed_all.remember(row.kind, true);
  const char* pages[] = {
      "https://other.example.test/",
      "https://app.example.com:8443/",
      "http://app.example.com/",
      "https://sub.app.example.com/",
      "about:blank",
      "blob:https://app.example.com/1",
  };
  for (const char* page : pages) {
    for (const PermissionRow& row : permission_table()) {
      SCOPED_TRACE(std::string(page) + " " + std::string(row.name));
      EXPECT_EQ(decide_permission(row.kind, parsed(page), kFrontEnd, allowed_all), refuse);
    }
  }
  EXPECT_EQ(decide_permission(pointer_lock, std::nullopt, kFrontEnd, allowed_all), refuse);
}

TEST(DecidePermission, KeptAnswersStandForTheQuestion) {
  const url::Url page = parsed("https://app.example.com/projeler");
  PermissionAnswers answers;
  answers.remember(location, false);
  answers.remember(microphone, true);
  EXPECT_EQ(decide_permission(location, page, kFrontEnd, answers), refuse);
  EXPECT_EQ(decide_permission(microphone, page, kFrontEnd, answers), allow);
  // The camera was never asked: the joint request is asked, for the camera's sake.
  EXPECT_EQ(decide_permission(camera, page, kFrontEnd, answers), ask);
  EXPECT_EQ(decide_permission(microphone_and_camera, page, kFrontEnd, answers), ask);
  // A device allowed: the names of the devices come with it.
  EXPECT_EQ(decide_permission(device_info, page, kFrontEnd, answers), allow);
  // Display capture is asked every time, whatever was answered before.
  answers.remember(display_capture, true);
  EXPECT_EQ(decide_permission(display_capture, page, kFrontEnd, answers), ask);
}

TEST(PermissionAnswers, JointRequestCoversBothHalves) {
  PermissionAnswers answers;
  EXPECT_EQ(answers.recall(microphone_and_camera), std::nullopt);
  answers.remember(microphone_and_camera, true);
  EXPECT_EQ(answers.recall(microphone), true);
  EXPECT_EQ(answers.recall(camera), true);
  EXPECT_EQ(answers.recall(microphone_and_camera), true);

  PermissionAnswers half;
  half.remember(camera, false);
  EXPECT_EQ(half.recall(microphone_and_camera), false) << "one half refused refuses the whole";
  half.remember(microphone, true);
  EXPECT_EQ(half.recall(microphone_and_camera), false);
  half.remember(camera, true);
  EXPECT_EQ(half.recall(microphone_and_camera), true) << "a later answer replaces the earlier";
}

TEST(NotificationOrigins, OnlyTheApplicationMayNotifyAndTheEmbedsReadDenied) {
  const NotificationOrigins origins = notification_origins(kFrontEnd);
  EXPECT_EQ(origins.allowed, std::vector<std::string>{"https://app.example.com"});
  EXPECT_EQ(origins.refused,
            (std::vector<std::string>{"https://" + std::string(YOUTUBE_EMBED_HOST),
                                      "https://" + std::string(VIMEO_PLAYER_HOST)}));
  const NotificationOrigins with_port = notification_origins(parsed("https://a.example:8443/x"));
  EXPECT_EQ(with_port.allowed, std::vector<std::string>{"https://a.example:8443"});
}

}  // namespace
}  // namespace halvora::config
