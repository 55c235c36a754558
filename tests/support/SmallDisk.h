// A small tmpfs of a test's own: the second file system of a move, or the disk that fills up. Where
// mounting is refused (not root, a container without the right), Mounted() is false and Why() says
// why, for the test to skip with.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <sys/mount.h>

class SmallDisk
{
public:
    // size as mount takes it ("1m", "64m"); every account may write at its root.
    explicit SmallDisk(const char* size)
    {
        if (m_dir.isValid() && ::mount("tmpfs", m_dir.path().toLocal8Bit().constData(), "tmpfs", 0,
                                       (QByteArray("size=") + size + ",mode=0777").constData()) == 0) {
            m_mounted = true;
        } else {
            m_why = QString("mounting a tmpfs is refused here: %1").arg(std::strerror(errno));
        }
    }
    ~SmallDisk()
    {
        if (m_mounted) {
            ::umount2(m_dir.path().toLocal8Bit().constData(), MNT_DETACH);
        }
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return m_mounted; }
    const QString& Why() const { return m_why; }
    // Its root, with a trailing "/".
    QString Folder() const { return m_dir.path() + "/"; }

    // Takes every byte left with the files "filler.bin" and "filler-2.bin" at its root; false when
    // they could not be made.
    bool Fill() const
    {
        QFile filler(Folder() + "filler.bin");
        if (!filler.open(QIODevice::WriteOnly)) {
            return false;
        }
        const QByteArray block(4096, 'f');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        filler.close();
        QFile rest(Folder() + "filler-2.bin");
        if (!rest.open(QIODevice::WriteOnly)) {
            return true;
        }
        while (rest.write("f", 1) == 1 && rest.flush()) {
        }
        return true;
    }
    // Gives back what Fill took.
    void Empty() const
    {
        QFile::remove(Folder() + "filler.bin");
        QFile::remove(Folder() + "filler-2.bin");
    }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_why;
};
