// One collection on the database server shared by several clients: many
// importing at once, a client killed half-way, the server stopped half-way,
// a lost connection, a database of another version, and passwords that are
// never shown.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/files/DataFile.h"
#include "runtime/files/drivers/KeyedServer.h"
#include "runtime/system/RuntimeError.h"
#include "support/BookmarkLayout.h"
#include "support/TempDir.h"
#include "tests/server/ServerTestSupport.h"

extern char** environ;

namespace {

using testing_support::PgExec;

class ServerCollectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = testing_support::TestServer()->Connection();
    connection_ = testing_support::MakeTestSchema(base_, schema_);
  }
  void TearDown() override {
    runtime::SetKeyedServer("");
    testing_support::DropTestSchema(base_, schema_);
  }

  // A bookmark file of count links, all of client's own addresses.
  std::string BookmarkFile(const std::string& client, int count) const {
    const std::string path = dir_.File(client + ".html");
    std::ofstream out(path);
    out << "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks</H1>\n<DL><p>\n"
        << "<DT><H3>" << client << "</H3>\n<DL><p>\n";
    for (int i = 0; i < count; ++i) {
      out << "<DT><A HREF=\"https://" << client << ".example/page/" << i << "\" ADD_DATE=\"1600000000\">" << client
          << " page " << i << "</A>\n";
    }
    out << "</DL><p>\n</DL><p>\n";
    return path;
  }

  // Starts program with args in folder, with MARLINDEN_DATABASE naming the
  // test's schema; its pid.
  pid_t Spawn(const std::vector<std::string>& args, const std::string& folder, const std::string& variable = {}) const {
    std::filesystem::create_directories(folder);
    std::vector<std::string> env{"MARLINDEN_DATABASE=" + (variable.empty() ? connection_ : variable),
                                 "MARLINDEN_DATA=" + folder};
    for (char** e = environ; *e != nullptr; ++e) {
      const std::string entry = *e;
      if (!entry.starts_with("MARLINDEN_")) env.push_back(entry);
    }
    std::vector<char*> argv, envp;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, (folder + "/out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (folder + "/err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }
  static int Wait(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // The first value of sql's first row, run in the test's schema.
  std::string Value(const std::string& sql) const {
    std::string value;
    const std::string error = PgExec(connection_, sql, &value);
    EXPECT_EQ(error, "");
    return value;
  }
  int Cli(const std::vector<std::string>& args, const std::string& folder) const {
    std::vector<std::string> all{MARLINDEN_CLI};
    all.insert(all.end(), args.begin(), args.end());
    return Wait(Spawn(all, folder));
  }

  testing_support::TempDir dir_;
  std::string base_, connection_, schema_;
};

TEST_F(ServerCollectionTest, FourClientsImportingAtOnceGetDistinctNumbers) {
  constexpr int kPerClient = 2000;
  // All four start on an empty database: each file is made by one of them
  // and opened by the others.
  std::vector<pid_t> clients;
  for (int c = 0; c < 4; ++c) {
    const std::string name = "client" + std::to_string(c);
    clients.push_back(Spawn({MARLINDEN_CLI, "import", BookmarkFile(name, kPerClient), "--yes"}, dir_.File(name)));
  }
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(Wait(clients[static_cast<std::size_t>(c)]), 0)
        << Read(dir_.File("client" + std::to_string(c)) + "/err.txt");
  }
  EXPECT_EQ(Value("SELECT count(*) FROM k_marlinden"), "8000");
  EXPECT_EQ(Value("SELECT count(DISTINCT f1) FROM k_marlinden"), "8000");
  EXPECT_EQ(Value("SELECT min(f1) || '-' || max(f1) FROM k_marlinden"), "1-8000");
  EXPECT_EQ(Value("SELECT count(*) FROM k_folders f JOIN k_marlinden m ON m.f1 = f.f1"), "8000")
      << "every bookmark has its folder record";
  EXPECT_EQ(Value("SELECT count(*) FROM k_order o JOIN k_marlinden m ON m.f1 = o.f1"), "8000")
      << "and its place in the folder order";
  EXPECT_EQ(Value("SELECT count(DISTINCT w.f2) FROM k_words w JOIN k_marlinden m ON m.f1 = w.f2 WHERE w.f1 = 'page'"),
            "8000")
      << "and its words";
  // Every client sees the whole collection.
  ASSERT_EQ(Cli({"count"}, dir_.File("client0")), 0);
  EXPECT_EQ(Read(dir_.File("client0") + "/out.txt"), "8000\n");
}

// The folder order reads its bookmarks ahead a page at a time on the
// server: more than one page's worth, each in its place.
TEST_F(ServerCollectionTest, TheFolderOrderListsEveryBookmarkInItsPlace) {
  constexpr int kLinks = 150;
  ASSERT_EQ(Cli({"import", BookmarkFile("many", kLinks), "--yes"}, dir_.File("lister")), 0)
      << Read(dir_.File("lister") + "/err.txt");
  ASSERT_EQ(Cli({"list", "--by-folder"}, dir_.File("lister")), 0) << Read(dir_.File("lister") + "/err.txt");
  std::vector<std::string> descriptions;
  for (int i = 0; i < kLinks; ++i) descriptions.push_back("many page " + std::to_string(i));
  std::sort(descriptions.begin(), descriptions.end());
  std::string expected;
  for (const std::string& description : descriptions) {
    expected +=
        "https://many.example/page/" + description.substr(std::string("many page ").size()) + "\t" + description + "\n";
  }
  EXPECT_EQ(Read(dir_.File("lister") + "/out.txt"), expected);
}

TEST_F(ServerCollectionTest, TheCommandLineOptionNamesTheServerBeforeTheVariable) {
  const std::string folder = dir_.File("option");
  const std::string unreachable = "host=127.0.0.1 port=1 user=nobody password=s3cret";
  // The variable names a server that is not there: the option wins.
  ASSERT_EQ(Wait(Spawn({MARLINDEN_CLI, "--database", connection_, "add", "https://one.example/"}, folder, unreachable)),
            0)
      << Read(folder + "/err.txt");
  EXPECT_EQ(Value("SELECT f2 FROM k_marlinden"), "https://one.example/");
  // Without the option the variable's server is asked, and its password is
  // never shown.
  EXPECT_NE(Wait(Spawn({MARLINDEN_CLI, "count"}, folder, unreachable)), 0);
  const std::string errors = Read(folder + "/err.txt");
  EXPECT_NE(errors.find("port=1"), std::string::npos) << errors;
  EXPECT_EQ(errors.find("s3cret"), std::string::npos) << errors;
}

TEST_F(ServerCollectionTest, AClientKilledDuringAnImportLeavesWholeBatches) {
  const std::string file = BookmarkFile("big", 3000);
  const int status = Wait(Spawn({MARLINDEN_IMPORT_UNTIL_KILLED, file, "9"}, dir_.File("killed")));
  ASSERT_EQ(status, 128 + SIGKILL) << Read(dir_.File("killed") + "/err.txt");
  const int kept = std::stoi(Value("SELECT count(*) FROM k_marlinden"));
  EXPECT_GT(kept, 0);
  EXPECT_LT(kept, 3000);
  EXPECT_EQ(Value("SELECT count(*) FROM k_folders f JOIN k_marlinden m ON m.f1 = f.f1"), std::to_string(kept))
      << "no bookmark without its folder record";
  EXPECT_EQ(Value("SELECT count(*) FROM k_order o JOIN k_marlinden m ON m.f1 = o.f1"), std::to_string(kept))
      << "nor without its place in the folder order";
  EXPECT_EQ(Value("SELECT max(f1) FROM k_marlinden"), std::to_string(kept)) << "numbers without a gap";
  EXPECT_EQ(Value("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND pid NOT IN (SELECT pid FROM "
                  "pg_stat_activity)"),
            "0");

  ASSERT_EQ(Cli({"import", file, "--yes"}, dir_.File("rerun")), 0) << Read(dir_.File("rerun") + "/err.txt");
  EXPECT_EQ(Value("SELECT count(*) FROM k_marlinden"), "3000");
  EXPECT_EQ(Value("SELECT count(DISTINCT lower(f2)) FROM k_marlinden"), "3000");
}

TEST_F(ServerCollectionTest, TheServerStoppedDuringAnImportFailsItAndARerunCompletes) {
  testing_support::PgTestServer& server = *testing_support::TestServer();
  const std::string file = BookmarkFile("big", 20000);
  const pid_t import = Spawn({MARLINDEN_CLI, "import", file, "--yes"}, dir_.File("stopped"));
  // Waits for the first batch to be committed.
  for (int tries = 0; tries < 200000; ++tries) {
    std::string count;
    if (PgExec(connection_, "SELECT count(*) FROM k_marlinden", &count).empty() && count != "0") break;
  }
  ASSERT_TRUE(server.Stop());
  const int status = Wait(import);
  ASSERT_TRUE(server.Start());
  EXPECT_NE(status, 0) << "the import reports the failure";
  const std::string errors = Read(dir_.File("stopped") + "/err.txt");
  EXPECT_NE(errors.find("database server"), std::string::npos) << errors;
  const std::string kept = Value("SELECT count(*) FROM k_marlinden");
  EXPECT_LT(std::stoi(kept), 20000);
  EXPECT_EQ(Value("SELECT count(*) FROM k_folders f JOIN k_marlinden m ON m.f1 = f.f1"), kept) << "nothing torn";
  EXPECT_EQ(Value("SELECT max(f1) FROM k_marlinden"), kept);

  ASSERT_EQ(Cli({"import", file, "--yes"}, dir_.File("rerun")), 0) << Read(dir_.File("rerun") + "/err.txt");
  EXPECT_EQ(Value("SELECT count(*) FROM k_marlinden"), "20000");
  EXPECT_EQ(Value("SELECT count(*) FROM k_folders"), "20000");
}

class ServerDriverTest : public ServerCollectionTest {
 protected:
  std::unique_ptr<runtime::DataFile> NewFile() {
    runtime::SetKeyedServer(connection_);
    auto file =
        runtime::DataFile::Make(runtime::Driver::Keyed, testing_support::BookmarkLayout(), dir_.File("MARLINDEN"));
    EXPECT_EQ(file->Create(), runtime::NoError) << runtime::LastError().driverText;
    EXPECT_EQ(file->Open(runtime::AccessReadWrite | runtime::ShareDenyNone), runtime::NoError)
        << runtime::LastError().driverText;
    return file;
  }
  static std::int32_t Add(runtime::DataFile& file, int num) {
    file.ClearBuffer();
    file.Record().Field("NUM").SetInteger(num);
    file.Record().Field("URL").SetText("http://site/" + std::to_string(num));
    return file.Add();
  }
  void EndDriverSessions() const {
    (void)PgExec(base_, "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = 'marlinden'");
  }
};

TEST_F(ServerDriverTest, ALostConnectionFailsOneOperationAndTheNextConnectsAgain) {
  auto file = NewFile();
  ASSERT_EQ(Add(*file, 1), runtime::NoError);
  EndDriverSessions();
  EXPECT_EQ(Add(*file, 2), runtime::DriverFailure);
  EXPECT_NE(runtime::LastError().driverText.find("lost"), std::string::npos) << runtime::LastError().driverText;
  EXPECT_EQ(Add(*file, 2), runtime::NoError) << runtime::LastError().driverText;
  EXPECT_EQ(file->Records(), 2);

  // A transaction lost with its connection writes nothing afterwards
  // outside it: every operation fails until it is ended.
  ASSERT_EQ(file->BeginTransaction(1), runtime::NoError);
  ASSERT_EQ(Add(*file, 3), runtime::NoError);
  EndDriverSessions();
  EXPECT_EQ(Add(*file, 4), runtime::DriverFailure);
  EXPECT_EQ(Add(*file, 5), runtime::DriverFailure) << "connected again, but the transaction is gone";
  EXPECT_EQ(file->Commit(), runtime::DriverFailure);
  EXPECT_EQ(file->Records(), 2) << runtime::LastError().driverText;
  EXPECT_EQ(Value("SELECT string_agg(f1::text, ',' ORDER BY f1) FROM k_marlinden"), "1,2");
}

TEST_F(ServerDriverTest, AFailedStatementInATransactionLeavesTheRestOfIt) {
  auto file = NewFile();
  ASSERT_EQ(Add(*file, 1), runtime::NoError);
  ASSERT_EQ(file->BeginTransaction(1), runtime::NoError);
  ASSERT_EQ(Add(*file, 2), runtime::NoError);
  EXPECT_EQ(Add(*file, 1), runtime::DuplicateKey);
  file->Record().Field("URL").SetText("http://site/1");
  EXPECT_EQ(file->Put(), runtime::DuplicateKey) << "record 2 given record 1's address";
  ASSERT_EQ(Add(*file, 3), runtime::NoError) << runtime::LastError().driverText;
  ASSERT_EQ(file->Commit(), runtime::NoError) << runtime::LastError().driverText;
  EXPECT_EQ(Value("SELECT string_agg(f1::text, ',' ORDER BY f1) FROM k_marlinden"), "1,2,3");
}

TEST_F(ServerDriverTest, ADatabaseOfAnotherVersionIsRefused) {
  NewFile()->Close();
  ASSERT_EQ(PgExec(connection_, "UPDATE marlinden_meta SET value = '7' WHERE name = 'layout version'"), "");
  auto file = runtime::DataFile::Make(runtime::Driver::Keyed, testing_support::BookmarkLayout(), "MARLINDEN");
  EXPECT_EQ(file->Open(runtime::AccessReadWrite | runtime::ShareDenyNone), runtime::LayoutMismatch);
  EXPECT_NE(runtime::LastError().driverText.find("another version"), std::string::npos);
  EXPECT_EQ(file->Create(), runtime::LayoutMismatch) << "nothing is made in it either";
  EXPECT_EQ(Value("SELECT count(*) FROM marlinden_files"), "1");
}

TEST_F(ServerDriverTest, APasswordIsNeverShown) {
  EXPECT_EQ(runtime::RedactedConnection("postgresql://anna:s3cret@db.example:6543/books?sslmode=verify-full"),
            "user=anna dbname=books host=db.example port=6543");
  EXPECT_EQ(runtime::RedactedConnection("host=127.0.0.1 password=s3cret user=anna"), "user=anna host=127.0.0.1");
  EXPECT_EQ(runtime::ServerConnectionString("books"), "service=books");
  // The server asks for none (trust): a refused database name names the
  // connection in the message, without the password.
  runtime::SetKeyedServer(testing_support::TestServer()->Connection() + " dbname=nosuchdb password=s3cret");
  auto file = runtime::DataFile::Make(runtime::Driver::Keyed, testing_support::BookmarkLayout(), "MARLINDEN");
  EXPECT_EQ(file->Open(runtime::AccessReadWrite | runtime::ShareDenyNone), runtime::DriverFailure);
  const std::string text = runtime::LastError().driverText;
  EXPECT_NE(text.find("nosuchdb"), std::string::npos) << text;
  EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
}

}  // namespace
