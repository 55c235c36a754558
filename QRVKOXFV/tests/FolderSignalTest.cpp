#include "QRVKOXFV/tests/FolderFixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

namespace {

constexpr int32_t kRaisedSet1 = SFSIGNAL_RAISED | SFSIGNAL_SET | 1;     // 0x1000011
constexpr int32_t kRaisedReset1 = SFSIGNAL_RAISED | SFSIGNAL_RESET | 1; // 0x1000021

} // namespace

// A raised signal counts on the folder, passes through every ancestor, and the Desktop at the top
// of the chain posts one message; the matching reset clears all and posts nothing.
TEST(FolderSignal, RaisedOnTheFolderThroughItsAncestorsOneMessage)
{
    TempTree tree;
    SignalWindow window;
    CComPtr<IQRVKSFFolder> folder = FolderAt(tree.MakeFolder("a/b"), window.Handle());
    const CComPtr<IQRVKSFFolder> parent = JunctionOf(folder, 0);

    EXPECT_EQ(folder->put_Signal(kRaisedSet1), S_OK);
    EXPECT_EQ(SignalOf(folder), static_cast<int32_t>(SFSIGNAL_RAISED | 1));
    EXPECT_EQ(SignalOf(parent), static_cast<int32_t>(SFSIGNAL_THROUGH | 1));
    ASSERT_TRUE(WaitUntil([&] { return !window.received.empty(); }, 2000));
    PumpFor(50);
    ASSERT_EQ(window.received.size(), 1u);
    EXPECT_EQ(window.received[0].signal, static_cast<int32_t>(SFSIGNAL_THROUGH | SFSIGNAL_SET | 1));
    EXPECT_EQ(window.received[0].folderName.str(), "Desktop");

    EXPECT_EQ(folder->put_Signal(kRaisedReset1), S_OK);
    EXPECT_EQ(SignalOf(folder), 0);
    EXPECT_EQ(SignalOf(parent), 0);
    PumpFor(50);
    EXPECT_EQ(window.received.size(), 1u);

    // A reset below zero stays at zero; kinds and types outside the counters count nothing, the
    // value is still passed on.
    folder->put_Signal(kRaisedReset1);
    folder->put_Signal(static_cast<int32_t>(0x3000011));
    folder->put_Signal(SFSIGNAL_SET | 0); // type 0
    EXPECT_EQ(SignalOf(folder), 0);
    folder->put_Signal(SFSIGNAL_SET | 2); // kind 0 counts as raised
    folder->put_Signal(kRaisedSet1);
    EXPECT_EQ(SignalOf(folder), static_cast<int32_t>(SFSIGNAL_RAISED | 2 | 1));
}

// The message keeps the folder that posted it: releasing the chain before the message arrives
// leaves nothing dangling.
TEST(FolderSignal, MessageHoldsThePostingFolder)
{
    TempTree tree;
    SignalWindow window;
    {
        CComPtr<IQRVKSFFolder> folder = FolderAt(tree.MakeFolder("x"), window.Handle());
        folder->put_Signal(kRaisedSet1);
    }
    ASSERT_TRUE(WaitUntil([&] { return !window.received.empty(); }, 2000));
    EXPECT_EQ(window.received[0].folderName.str(), "Desktop");
}

// A managed folder at the top of the managed-folder tree: its containing directory keeps its
// contents object as junction 1, and the tree's virtual root is linked to it. A signal on the
// managed folder reaches the root's window, and the contents object on the way neither takes it
// nor stops it from reaching the directory's own ancestors.
TEST(FolderSignal, ManagedFolderSignalReachesTheTreeAndPassesTheContentsLink)
{
    TempTree tree;
    tree.MakeFolder("docs/managed");
    SignalWindow treeWindow;
    CComPtr<IQRVKSFFolder> managed = FolderAt(tree.Path("docs/managed"));
    const CComPtr<IQRVKSFFolder> directory = JunctionOf(managed, 0);
    IDispatch* listed = nullptr;
    ASSERT_EQ(directory->get_Contents(SFATTR_FOLDER, &listed), S_OK);
    const auto contents = CComPtr<IDispatch>::Adopt(listed);
    directory->put_Junction(1, contents); // appended, answered S_FALSE: index 1 was one past the end
    IDispatch* stored = nullptr;
    ASSERT_EQ(directory->get_Junction(1, &stored), S_OK);
    EXPECT_EQ(stored, contents.get());
    stored->Release();
    CComPtr<IQRVKSFFolder> root = NewFolder();
    root->Create(CString("Dossivar"), static_cast<int32_t>(0xA0000010), 0, 0, treeWindow.Handle());
    ASSERT_EQ(managed->put_Junction(-1, root), S_OK);

    EXPECT_EQ(managed->put_Signal(SFSIGNAL_RAISED | SFSIGNAL_SET | 2), S_OK);
    ASSERT_TRUE(WaitUntil([&] { return !treeWindow.received.empty(); }, 2000));
    PumpFor(50);
    ASSERT_EQ(treeWindow.received.size(), 1u);
    EXPECT_EQ(treeWindow.received[0].folder, root.get());
    EXPECT_EQ(treeWindow.received[0].signal, static_cast<int32_t>(SFSIGNAL_THROUGH | SFSIGNAL_SET | 2));
    EXPECT_EQ(SignalOf(root), static_cast<int32_t>(SFSIGNAL_THROUGH | 2));
    EXPECT_EQ(SignalOf(directory), static_cast<int32_t>(SFSIGNAL_THROUGH | 2));
    EXPECT_EQ(SignalOf(JunctionOf(directory, 0)), static_cast<int32_t>(SFSIGNAL_THROUGH | 2));
    directory->put_Junction(1, nullptr); // the collection holds the directory as its owner
}

// Links that run in a circle end the walk instead of the stack.
TEST(FolderSignal, CircleOfLinksEnds)
{
    CComPtr<IQRVKSFFolder> a = NewFolder();
    CComPtr<IQRVKSFFolder> b = NewFolder();
    a->Create(CString("a"), 0, 0, 0, 0);
    b->Create(CString("b"), 0, 0, 0, 0);
    a->put_Junction(-1, b);
    b->put_Junction(-1, a);
    EXPECT_EQ(a->put_Signal(kRaisedSet1), S_OK);
    EXPECT_EQ(SignalOf(a), static_cast<int32_t>(SFSIGNAL_RAISED | SFSIGNAL_THROUGH | 1));
    EXPECT_EQ(SignalOf(b), static_cast<int32_t>(SFSIGNAL_THROUGH | 1));
    a->put_Junction(0, nullptr); // let the circle go
}

// Signals put on many threads while other threads rebind the same objects, change their links and
// read them: every set is matched by its reset, so each leaf ends without a raised signal, and no
// thread sees a freed link (the sanitizers watch the rest).
TEST(FolderSignal, PutsRacingRebindsStayConsistent)
{
    TempTree tree;
    const QString paths[] = {tree.MakeFolder("s/a/1"), tree.MakeFolder("s/a/2"), tree.MakeFolder("s/b/3"),
                             tree.MakeFolder("s/b/4")};
    SignalWindow window;
    std::vector<CComPtr<IQRVKSFFolder>> leaves;
    for (const QString& path : paths) {
        leaves.push_back(FolderAt(path, window.Handle()));
    }
    CComPtr<IQRVKSFFolderContents> contents = NewContents();
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            std::minstd_rand random(static_cast<unsigned>(t));
            while (!stop) {
                IQRVKSFFolder* leaf = leaves[random() % leaves.size()];
                leaf->put_Signal(kRaisedSet1);
                int32_t value = 0;
                leaf->get_Signal(&value);
                leaf->put_Signal(kRaisedReset1);
            }
        });
    }
    threads.emplace_back([&] {
        std::minstd_rand random(99);
        while (!stop) {
            IQRVKSFFolder* leaf = leaves[random() % leaves.size()];
            switch (random() % 5) {
            case 0:
                leaf->BindByPath(CString::FromQString(paths[random() % 4]), window.Handle());
                break;
            case 1:
                leaf->put_Junction(-1, leaves[random() % leaves.size()] == leaf ? nullptr : leaves[0].get());
                break;
            case 2:
                leaf->put_Junction(1, nullptr);
                break;
            case 3: {
                CComPtr<IQRVKSFFolder> parent = JunctionOf(leaf, 0);
                if (parent) {
                    parent->put_Signal(kRaisedSet1);
                    parent->put_Signal(kRaisedReset1);
                }
                break;
            }
            default:
                contents->Add(leaf);
                contents->Remove(Variant::FromI4(1));
                break;
            }
        }
    });
    threads.emplace_back([&] {
        while (!stop) {
            for (IQRVKSFFolder* leaf : leaves) {
                NameOf(leaf);
                PathOf(leaf);
                AttributesOf(leaf, SFATTR_FOLDER);
            }
        }
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
    while (std::chrono::steady_clock::now() < end) {
        PumpFor(20); // deliver the messages on the window's own thread meanwhile
    }
    stop = true;
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (size_t i = 0; i < leaves.size(); ++i) {
        EXPECT_EQ(SignalOf(leaves[i]) & static_cast<int32_t>(SFSIGNAL_RAISED), 0);
        leaves[i]->BindByPath(CString::FromQString(paths[i]), 0); // lets go of the links it gathered
    }
    PumpFor(50);
    EXPECT_FALSE(window.received.empty());
}
