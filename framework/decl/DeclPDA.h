// hxDeclPDA, hxDeclEmail, hxDeclVideo and hxDeclAudio: a personal data assistant (type 12) with
// the e-mails (15), videos (13) and audio logs (14) it holds.
#pragma once

#include "baselib/containers/List.h"
#include "framework/decl/DeclManager.h"

class hxDeclEmail : public hxDecl {
public:
    const char* DefaultDefinition() const override;
    bool Parse(const char* text, int textLength, bool noCaching) override;
    void FreeData() override {}
    int Size() const override;
    void List() const override;
    void Print() const override;

    hxStr text;
    hxStr subject;
    hxStr date;
    hxStr to;
    hxStr from;
    hxStr image;
};

class hxDeclVideo : public hxDecl {
public:
    const char* DefaultDefinition() const override;
    bool Parse(const char* text, int textLength, bool noCaching) override;
    void FreeData() override {}
    int Size() const override;
    void List() const override;
    void Print() const override;

    hxStr preview;
    hxStr video;
    hxStr name;
    hxStr info;
    hxStr audio;
};

class hxDeclAudio : public hxDecl {
public:
    const char* DefaultDefinition() const override;
    bool Parse(const char* text, int textLength, bool noCaching) override;
    void FreeData() override {}
    int Size() const override;
    void List() const override;
    void Print() const override;

    hxStr audio;
    hxStr name;
    hxStr info;
    hxStr preview;
};

class hxDeclPDA : public hxDecl {
public:
    const char* DefaultDefinition() const override;
    bool Parse(const char* text, int textLength, bool noCaching) override;
    void FreeData() override;
    int Size() const override;
    void List() const override;
    void Print() const override;

    // An item added at run time must exist already; with unique a name already listed is kept once.
    virtual void AddVideo(const char* name, bool unique = true);
    virtual void AddAudio(const char* name, bool unique = true);
    virtual void AddEmail(const char* name, bool unique = true);
    // Back to the e-mails and videos of the last parse; audio logs stay.
    virtual void ResetAddedEntries();
    virtual int GetNumVideos() const;
    virtual int GetNumAudios() const;
    virtual int GetNumEmails() const;
    // Null for an index outside the list.
    virtual const hxDeclVideo* GetVideoByIndex(int index) const;
    virtual const hxDeclAudio* GetAudioByIndex(int index) const;
    virtual const hxDeclEmail* GetEmailByIndex(int index) const;
    virtual void SetSecurity(const char* sec);

    hxList<hxStr> videos;
    hxList<hxStr> audios;
    hxList<hxStr> emails;
    hxStr pdaName;
    hxStr fullName;
    hxStr icon;
    hxStr id;
    hxStr post;
    hxStr title;
    hxStr security;
    int32_t parsedEmails = 0;
    int32_t parsedVideos = 0;
};
