// The "Database Server" window: it shows the data folder's setting, keeps
// what the user enters for the next start (and says so), refuses a
// connection string with a password, and Escape leaves the setting alone.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/AppTestSupport.h"
#include "app/DataFolder.h"
#include "app/StartUp.h"
#include "procedures/DatabaseWindow.h"
#include "runtime/files/drivers/KeyedServer.h"
#include "support/WindowTestFixture.h"

namespace marlinden {
namespace {

using namespace std::chrono_literals;

class DatabaseWindowTest : public runtime::ui::testing::WindowFixture<> {
 protected:
  void SetUp() override {
    WindowFixture::SetUp();
    backend.MessageBoxes().OnUnscripted([](const runtime::ui::MessageBoxRequest&) {});
  }
  // A start with the setting names the server for the process: the tests
  // after this one in the same process use the local files again.
  void TearDown() override {
    WindowFixture::TearDown();
    runtime::SetKeyedServer("");
  }
  void Open() {
    program.reset();
    program = std::make_unique<runtime::ui::Program>(backend);
    Start([] { RunProgram(&ChooseDatabase); });
    id = driver.WaitForWindow(1);
    ASSERT_NE(id, runtime::ui::kNoWindow);
  }
  std::string Stored() const {
    std::ifstream in(kDatabaseSettingFile);
    std::string line;
    std::getline(in, line);
    return line;
  }
  std::string LastBox() const {
    const auto boxes = backend.MessageBoxRequests();
    return boxes.empty() ? "" : boxes.back().text;
  }

  testing_support::TempCurrentDirectory cwd;
  runtime::ui::WindowId id = runtime::ui::kNoWindow;
};

TEST_F(DatabaseWindowTest, TheSettingIsKeptForTheNextStartButNeverWithAPassword) {
  Open();
  EXPECT_EQ(driver.Text(id, DatabaseEntry), "");
  driver.SetText(id, DatabaseEntry, "postgresql://anna:secret@db.example/books");
  driver.Click(id, DatabaseOk);
  ASSERT_TRUE(driver.WaitIdle(1));
  EXPECT_NE(LastBox().find(kDatabaseHoldsPassword), std::string::npos) << LastBox();
  EXPECT_FALSE(std::filesystem::exists(kDatabaseSettingFile));

  driver.SetText(id, DatabaseEntry, "postgresql://anna@db.example/books");
  driver.Click(id, DatabaseOk);
  ASSERT_TRUE(program->WaitForEnd(30s));
  EXPECT_EQ(Stored(), "postgresql://anna@db.example/books");
  EXPECT_NE(LastBox().find(kDatabaseKept), std::string::npos) << LastBox();

  Open();
  EXPECT_EQ(driver.Text(id, DatabaseEntry), "postgresql://anna@db.example/books") << "shown again";
  driver.SetText(id, DatabaseEntry, "service=other");
  driver.PressKey(id, DatabaseEntry, runtime::ui::KeyCode::Esc);
  ASSERT_TRUE(program->WaitForEnd(30s));
  EXPECT_EQ(Stored(), "postgresql://anna@db.example/books") << "Escape changes nothing";
}

}  // namespace
}  // namespace marlinden
