// Calcdbg as the link server of another program: Calcdbg runs as its own
// process on the example simulation (our firmware), and this program sends
// it a program, a list and a real through K5Xfer and Emulink (both from their
// libraries by ProgID), Emulink reaching Calcdbg's link server through the
// local socket, and gets them back the same.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <filesystem>

#include "debugger/tests/sample_var_files.h"
#include "idl/link.h"
#include "idl/seqstream.h"
#include "io/simulator/emulink/testing/stream_registry.h"
#include "link/hostvar/link_var.h"
#include "platform/classes.h"
#include "platform/errorinfo.h"

namespace calcdbg {
namespace {

namespace fs = std::filesystem;
using platform::Bstr;
using platform::Variant;

std::string LastError() {
  const auto info = platform::GetErrorInfo();
  return info ? info->description : std::string();
}

class CalcdbgOverTheSocket : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(registry_.Library(QW_EMULINK_LIBRARY).Library(QW_K5XFER_LIBRARY).Status(), S_OK);
    // The example simulation, copied: Calcdbg may write beside its document.
    const fs::path program_folder = fs::path(CALCDBG_EXE).parent_path();
    for (const char* f : {"example.k5d", "example.clc"}) fs::copy_file(program_folder / f, registry_.Dir() / f);

    // The class store and socket folder of the registry, settings of its own.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString home = QString::fromStdString(registry_.Dir().string());
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QW_NO_SPLASH", "1");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    calcdbg_.setProcessEnvironment(env);
    calcdbg_.start(QStringLiteral(CALCDBG_EXE), {QString::fromStdString((registry_.Dir() / "example.k5d").string())});
    ASSERT_TRUE(calcdbg_.waitForStarted(20000));
    // Calcdbg serves once it has started; wait for its socket.
    const fs::path socket = registry_.Dir() / "run" / "quellwyn" / (platform::GuidToString(CLSID_Link) + ".sock");
    for (int i = 0; i < 3000 && !fs::exists(socket); ++i) calcdbg_.waitForFinished(20);  // up to a minute on a loaded host
    ASSERT_TRUE(fs::exists(socket)) << calcdbg_.readAllStandardError().toStdString();

    ASSERT_EQ(platform::CreateInstance(kK5XferProgId, &link_), S_OK);
    ComPtr<ISeqStream> stream;
    ASSERT_EQ(platform::CreateInstance("Emulink.EmulinkStream", &stream), S_OK);
    ASSERT_EQ(stream->AdvisePort("QWK5PlusSim.Link"), S_OK) << LastError();
    ASSERT_EQ(link_->SetStream(stream.Get()), S_OK);
  }
  void TearDown() override {
    link_.Reset();
    // Started by this test on a document: it would stay for its user.
    if (calcdbg_.state() != QProcess::NotRunning) {
      calcdbg_.kill();
      calcdbg_.waitForFinished(20000);
    }
  }

  fs::path Save(int32_t type, const char* name, const Variant& value, const std::string& file) {
    auto v = LinkVar::New();
    EXPECT_EQ(v->Create(Bstr("QWK5Plus"), type, Bstr(name), value, 0, 0, 0), S_OK) << name;
    const fs::path path = registry_.Dir() / file;
    v->SetFile(Bstr(path.string()));
    EXPECT_EQ(link_->SaveVariable(v.Get()), S_OK) << name;
    return path;
  }

  emulink_testing::StreamRegistry registry_{CALCDBG_EXE};
  QProcess calcdbg_;
  ComPtr<ILink> link_;
};

TEST_F(CalcdbgOverTheSocket, AProgramAListAndARealGoInAndComeBackTheSame) {
  for (const testing::SampleVarFile& f : testing::SampleVarFiles()) {
    const fs::path sent = Save(f.type, f.name, f.value, f.file);
    auto v = LinkVar::New();
    v->SetType(f.type);
    v->SetName(Bstr(f.name));
    v->SetFile(Bstr(sent.string()));
    ASSERT_EQ(link_->SendVariable(v.Get()), S_OK) << f.name << ": " << LastError();

    auto back = LinkVar::New();
    back->SetType(f.type);
    back->SetName(Bstr(f.name));
    const fs::path got = registry_.Dir() / (std::string("back ") + f.file);
    back->SetFile(Bstr(got.string()));
    ASSERT_EQ(link_->GetVariable(back.Get()), S_OK) << f.name << ": " << LastError();
    testing::ExpectSameVariableFile(sent, got);
  }
  EXPECT_EQ(calcdbg_.state(), QProcess::Running) << calcdbg_.readAllStandardError().toStdString();
}

}  // namespace
}  // namespace calcdbg
