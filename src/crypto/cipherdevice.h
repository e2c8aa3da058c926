#pragma once
// AES-CBC/PKCS#7 over streams, block by block: a reader that hands out the
// cipher's output of what it reads from a source, and a writer that passes
// what it is given through the cipher into a sink. Neither holds more than a
// block of 1 MiB of the data at a time, so files of any size pass through in
// bounded memory. Empty input gives empty output, as the whole-buffer
// operations do. The devices are made by TSymmetricCrypto.

#include <QByteArray>
#include <QIODevice>

#include <memory>

namespace hl {

class TCipherReader : public QIODevice {
public:
    // Source stays the caller's and must outlive this device. Read errors of
    // the source and of the cipher (bad padding when decrypting) make read()
    // return -1 with the reason in errorString().
    TCipherReader(bool Encrypt, const QByteArray& Key, const QByteArray& IV, QIODevice& Source);
    ~TCipherReader() override;

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char* Data, qint64 MaxSize) override;
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    bool Fill();

    struct TState;
    std::unique_ptr<TState> fState;
    QIODevice& fSource;
};

class TCipherWriter : public QIODevice {
public:
    // Sink stays the caller's and must outlive this device.
    TCipherWriter(bool Encrypt, const QByteArray& Key, const QByteArray& IV, QIODevice& Sink);
    ~TCipherWriter() override;

    bool isSequential() const override { return true; }
    // Writes the last block; throws ECryptoError when the input does not end
    // a cipher text (decrypting: wrong key, damaged or cut data) and EOSError
    // when the sink refuses it. Nothing may be written afterwards.
    void Finish();

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* Data, qint64 Size) override;

private:
    struct TState;
    std::unique_ptr<TState> fState;
    QIODevice& fSink;
};

} // namespace hl
