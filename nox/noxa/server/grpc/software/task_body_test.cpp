/*
 * Checks the stored JSON text of a task, its way back into a request, and the form of new task
 * ids. The first test sends each request through storedTaskBody and then MapTaskRequestFromTask,
 * so a change to one side alone shows up. The others give the reading side bodies without a usable
 * configuration, and draw ids from a scripted source and the system's.
 */
#include "nox/noxa/server/grpc/software/task_body.h"

#include <regex>

#include <gtest/gtest.h>

namespace Nox::Server::Software {
namespace {

software_agent::TaskRequest requestOf(const std::string& id, software_agent::TaskType type, const std::string& text) {
  software_agent::TaskRequest request;
  request.set_task_id(id);
  request.set_task_type(type);
  // Sets the configuration submessage as present even for empty text, which the byte comparison of
  // the round trip depends on.
  request.mutable_configuration()->set_configuration(text);
  return request;
}

TEST(TaskBody, StoredFormIsByteExact) {
  struct Case {
    software_agent::TaskRequest request;
    std::string body;
  };
  const Case cases[] = {
      {requestOf("t1", software_agent::CONFIGURATION_IMPORT, R"({"a":"<b>&"})"),
       R"({"task_id":"t1","task_type":1,"Data":{"Configuration":{"configuration":"{\"a\":\"\u003cb\u003e\u0026\"}"}}})"},
      // Type 0 and an empty configuration are left out.
      {requestOf("t2", software_agent::CONFIGURATION_EXPORT, ""), R"({"task_id":"t2","Data":{"Configuration":{}}})"},
      {requestOf("t3", software_agent::UPDATE, "строка\n"),
       R"({"task_id":"t3","task_type":3,"Data":{"Configuration":{"configuration":"строка\n"}}})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(storedTaskBody(c.request), c.body);
    // And back, as a put-off task goes down a stream again.
    const auto back = MapTaskRequestFromTask({c.request.task_id(), "accepted", "", c.request.task_type(), c.body, ""});
    EXPECT_EQ(back.SerializeAsString(), c.request.SerializeAsString()) << back.ShortDebugString();
  }
}

TEST(TaskBody, ABodyWithoutAConfigurationGivesAnEmptyOne) {
  for (const char* body :
       {"", "not json", "[]", R"({"Data":1})", R"({"Data":{"Configuration":{"configuration":5}}})"}) {
    // Id and type come from the record's own fields, so an unreadable body costs only the
    // configuration.
    const auto request = MapTaskRequestFromTask({"t", "accepted", "", 2, body, ""});
    EXPECT_EQ(request.task_id(), "t") << body;
    EXPECT_EQ(request.task_type(), software_agent::CONFIGURATION_TEMPLATE_EXPORT) << body;
    EXPECT_TRUE(request.has_configuration()) << body;
    EXPECT_EQ(request.configuration().configuration(), "") << body;
  }
}

TEST(TaskBody, TaskIdsAreVersionFourUuids) {
  Plix10::Services::ScriptedRandom random(std::vector<uint8_t>(16, 0xFF));
  auto id = newTaskId(random);
  ASSERT_TRUE(id.ok());
  // Of the sixteen 0xFF bytes only two change: the version turns 0xFF into 0x4F, the variant bits
  // turn it into 0xBF.
  EXPECT_EQ(*id, "ffffffff-ffff-4fff-bfff-ffffffffffff");
  // The first id used up the script's 16 bytes, so the source's failure must come through.
  EXPECT_FALSE(newTaskId(random).ok());
  auto drawn = newTaskId(*Plix10::Services::systemRandom());
  ASSERT_TRUE(drawn.ok());
  EXPECT_TRUE(
      std::regex_match(*drawn, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
}

}  // namespace
}  // namespace Nox::Server::Software
