// The disk's encryption from the kernel's trees: small fixture trees of mount tables and block devices
// for the stacks that matter, and the real machine's, which must agree with what lsblk shows.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/linux/posix/DmCryptDiskEncryption.h"
#include "tests/fakes/TempFolder.h"
#include "tests/platform/Sandbox.h"

namespace mirl::platform {
namespace {

namespace fs = std::filesystem;

/// A block device of a fixture tree.
struct Device {
    std::string name;
    std::string numbers;  ///< "MAJ:MIN".
    std::string disk{};   ///< The disk it is a partition of.
    std::string uuid{};   ///< Its device-mapper identifier.
    // Written only together with a uuid, since both live in the dm/ folder.
    std::string dmName{};
    // Names of the devices it is built on, which become the entries of its slaves/ folder.
    std::vector<std::string> below{};
};

/// A /proc and a /sys with the devices laid out as the kernel does: each device's folder under
/// devices/ (a partition's inside its disk's), reached through class/block/NAME and dev/block/MAJ:MIN.
class Trees {
  public:
    // The three parent folders must exist before add(), which puts links into the first two.
    Trees(const std::string& mountinfo, const std::vector<Device>& devices) {
        fs::create_directories(proc() / "self");
        std::ofstream(proc() / "self" / "mountinfo") << mountinfo;
        for (const char* folder : {"class/block", "dev/block", "devices/virtual/block"})
            fs::create_directories(sys() / folder);
        for (const auto& device : devices) add(device);
    }

    fs::path proc() const { return folder_ / "proc"; }
    fs::path sys() const { return folder_ / "sys"; }

  private:
    void add(const Device& device) {
        // An empty disk adds no level: sda lands in devices/virtual/block/sda, and sda1 of disk
        // sda in devices/virtual/block/sda/sda1.
        fs::path relative = fs::path("devices/virtual/block") / device.disk / device.name;
        fs::path folder = sys() / relative;
        fs::create_directories(folder / "slaves");
        std::ofstream(folder / "dev") << device.numbers << "\n";
        // Only partitions have this file; a whole disk is told apart by its absence.
        if (!device.disk.empty()) std::ofstream(folder / "partition") << "1\n";
        if (!device.uuid.empty()) {
            fs::create_directories(folder / "dm");
            std::ofstream(folder / "dm" / "uuid") << device.uuid << "\n";
            std::ofstream(folder / "dm" / "name") << device.dmName << "\n";
        }
        // Empty folders stand in for the kernel's links, so only their names say what lies below.
        for (const auto& below : device.below) fs::create_directories(folder / "slaves" / below);
        // The target is relative to the link's own folder: two levels up from class/block or
        // dev/block is the root of the fixture's sys.
        fs::create_directory_symlink(fs::path("../..") / relative, sys() / "class/block" / device.name);
        fs::create_directory_symlink(fs::path("../..") / relative, sys() / "dev/block" / device.numbers);
    }

    // The trees vanish with this object, so it must outlive whatever reads its paths.
    test::TempFolder folder_;
};

/// A mount table line.
std::string mount(const std::string& point, const std::string& numbers, const std::string& type,
                  const std::string& source) {
    // A line such as "25 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw". The optional fields
    // end at the lone "-", after which come the type and the source.
    return "25 1 " + numbers + " / " + point + " rw,relatime shared:1 - " + type + " " + source + " rw\n";
}

const std::vector<Device> plainDisk{{"sda", "8:0"}, {"sda1", "8:1", "sda"}, {"sda2", "8:2", "sda"}};

// Takes the first list by value, so the shared plain disk stays as it is for the next case.
std::vector<Device> with(std::vector<Device> devices, const std::vector<Device>& more) {
    devices.insert(devices.end(), more.begin(), more.end());
    return devices;
}

TEST(DmCryptDiskEncryption, FindsDmCryptBelowTheRootOrHomeFileSystem) {
    // The uuid's prefix is what tells encryption ("CRYPT-") from a logical volume ("LVM-"); both
    // are device-mapper devices.
    const Device luks{"dm-0", "253:0", "", "CRYPT-LUKS2-0123-luks-root", "luks-root", {"sda2"}};
    const Device lvmOnLuks{"dm-1", "253:1", "", "LVM-abcdef", "vg-root", {"dm-0"}};
    const Device lvm{"dm-2", "253:2", "", "LVM-123456", "vg-home", {"sda1"}};
    // The longest walk of the table: 259:1 is md0p1, which has no devices below it and must be
    // followed to its disk md0, from there to dm-0 and dm-3, and only those are encrypted.
    const Device raid{"md0", "9:0", "", "", "", {"dm-0", "dm-3"}};
    const Device raidPartition{"md0p1", "259:1", "md0"};
    const Device secondLuks{"dm-3", "253:3", "", "CRYPT-LUKS2-4567-luks-two", "luks-two", {"sda1"}};
    struct Case {
        const char* what;
        std::string mounts;
        std::vector<Device> devices;
        const char* home;
        bool encrypted;
    };
    // Some rows depend on one detail. Btrfs reports 0:33, which no device here has, so its source
    // must be matched instead, "/dev/mapper/luks-root" through the device-mapper name.
    // "/homework/quen" begins with the text "/home" but is not inside that mount, so paths must be
    // compared by whole components. Of two mounts on "/", the later one hides the first, so 8:1
    // counts and 253:0 does not.
    const Case cases[] = {
        {"a plain disk", mount("/", "8:2", "ext4", "/dev/sda2"), plainDisk, "/home/quen", false},
        {"LVM on LUKS", mount("/", "253:1", "ext4", "/dev/mapper/vg-root"),
         with(plainDisk, {luks, lvmOnLuks}), "/home/quen", true},
        {"plain LVM", mount("/", "253:2", "ext4", "/dev/mapper/vg-home"), with(plainDisk, {lvm}), "", false},
        {"a partition of a RAID of LUKS disks", mount("/", "259:1", "xfs", "/dev/md0p1"),
         with(plainDisk, {luks, secondLuks, raid, raidPartition}), "", true},
        {"btrfs on LUKS, by its mount source", mount("/", "0:33", "btrfs", "/dev/mapper/luks-root"),
         with(plainDisk, {luks}), "", true},
        {"btrfs on a plain partition", mount("/", "0:33", "btrfs", "/dev/sda2"), with(plainDisk, {luks}), "",
         false},
        {"home encrypted, root not",
         mount("/", "8:1", "ext4", "/dev/sda1") + mount("/home", "253:0", "ext4", "/dev/mapper/luks-root"),
         with(plainDisk, {luks}), "/home/quen", true},
        {"the same without a home",
         mount("/", "8:1", "ext4", "/dev/sda1") + mount("/home", "253:0", "ext4", "x"),
         with(plainDisk, {luks}), "", false},
        {"a home beside the encrypted mount, not in it",
         mount("/", "8:1", "ext4", "/dev/sda1") + mount("/home", "253:0", "ext4", "/dev/mapper/luks-root"),
         with(plainDisk, {luks}), "/homework/quen", false},
        {"the later of two mounts on one point",
         mount("/", "253:0", "ext4", "/dev/dm-0") + mount("/", "8:1", "ext4", "/dev/sda1"),
         with(plainDisk, {luks}), "", false},
        {"a root of no block device", mount("/", "0:21", "overlay", "overlay"), with(plainDisk, {luks}), "",
         false},
        {"a device missing from the tree", mount("/", "253:9", "ext4", "/dev/dm-9"), plainDisk, "", false},
        {"a mount table that is not one", "garbage\n\n1 2 3\n", with(plainDisk, {luks}), "", false},
    };
    for (const auto& c : cases) {
        // Each row gets trees of its own, so no device is left over from the row before.
        Trees trees(c.mounts, c.devices);
        EXPECT_EQ(DmCryptDiskEncryption(trees.proc(), trees.sys(), c.home).restartNeedsPassword(),
                  c.encrypted)
            << c.what;
    }
}

TEST(DmCryptDiskEncryption, AnswersFalseForTreesItCannotRead) {
    test::TempFolder empty;
    // Neither folder exists; the answer must be a plain false, not an exception.
    EXPECT_FALSE(DmCryptDiskEncryption(empty / "proc", empty / "sys", "/home/quen").restartNeedsPassword());
    // A mount table without the block-device tree.
    Trees trees(mount("/", "253:0", "ext4", "/dev/dm-0"), {});
    // The table names 253:0, but there is no tree to look it up in.
    EXPECT_FALSE(DmCryptDiskEncryption(trees.proc(), empty / "sys", "").restartNeedsPassword());
}

TEST(DmCryptDiskEncryption, AgreesWithLsblkOnThisMachine) {
    // lsblk lists the devices that the root and home file systems' devices are built on.
    bool expected = false;
    const char* home = std::getenv("HOME");  // NOLINT(concurrency-mt-unsafe)
    for (const char* path : {"/", home}) {
        // HOME may be unset, in which case only the root is compared.
        if (!path) continue;
        // With --target, findmnt names the mount that contains the path, so a home without a mount
        // of its own gives the root's source.
        auto source = test::output({"findmnt", "-n", "-o", "SOURCE", "--target", path});
        ASSERT_TRUE(source);
        // For a btrfs subvolume the source reads like "/dev/sda2[/@home]"; cutting at the bracket,
        // or else at the line's end, leaves "/dev/sda2".
        std::string device = source->substr(0, source->find_first_of("[\n"));
        // Sources such as "overlay" or "tmpfs" have no block device and add nothing to the
        // expectation.
        if (!device.starts_with("/dev/")) continue;
        // The -s turns the listing round, from the device down to the disks it rests on, one type
        // per line.
        auto types = test::output({"lsblk", "-s", "-n", "-r", "-o", "TYPE", device});
        ASSERT_TRUE(types) << device;
        // One encrypted layer under either path is enough.
        expected = expected || types->find("crypt") != std::string::npos;
    }
    EXPECT_EQ(DmCryptDiskEncryption().restartNeedsPassword(), expected);
}

}  // namespace
}  // namespace mirl::platform
