/*
 * Carries a caller's typed success handler through a request in one record, so that the service's
 * generic response handler can choose a handler by OnSuccessCase. Each factory starts from a
 * default record, sets one case and the field or fields that go with it, and returns the record by
 * value; the other handler fields stay default-constructed. Create is the only factory that can
 * leave oscUndef, which it does when its handler is empty. The storage upload and download
 * factories also carry a QIODevice pointer, and the download factory also carries an error
 * handler.
 */
#pragma once
// The typed success handler of a caller, carried through a request so that the
// service's generic response handler can call it.

#include "cloud/cloudtypes.h"

#include <QIODevice>

namespace hl {

// The typed success handler of a caller, carried through a request so that the
// service's generic response handler can call it. Exactly the handler of
// OnSuccessCase is set; the constructors start from a cleared record.
struct TOnSuccess {
    // oscUndef means there is no handler to call; every other case names the field that the
    // response handler reads. oscStorage, oscStorageUpload and oscStorageGetAndDown share the
    // handler type TOnStorage, so only the case tells OnStorage, OnStorageUpload and
    // OnStorageGetAndDown apart.
    enum TOnSuccessCase {
        oscUndef,
        oscFB,
        oscUser,
        oscFetchProvider,
        oscPwdVerification,
        oscGetUserData,
        oscRefreshToken,
        oscRTDBValue,
        oscRTDBDelete,
        oscRTDBServerVariable,
        oscDocument,
        oscDocuments,
        oscDocumentDeleted,
        oscBeginReadTransaction,
        oscCommitWriteTransaction,
        oscStorage,
        oscStorageDeprecated,
        oscStorageUpload,
        oscStorageGetAndDown,
        oscDelStorage,
        oscFunctionSuccess,
        oscVisionML,
        oscGeminiFetchModelNames,
        oscGeminiFetchModelDetail,
        oscGeminiGenContent,
        oscGeminiCountToken,
    };

    // A default-constructed record starts at oscUndef, which is what every factory builds on.
    TOnSuccessCase OnSuccessCase = oscUndef;

    TOnFirebaseResp OnResponse;
    TOnUserResponse OnUserResponse;
    TOnFetchProviders OnFetchProviders;
    TOnPasswordVerification OnPasswordVerification;
    TOnGetUserData OnGetUserData;
    TOnTokenRefresh OnRefreshToken;
    TOnRTDBValue OnRTDBValue;
    TOnRTDBDelete OnRTDBDelete;
    TOnRTDBServerVariable OnRTDBServerVariable;
    TOnDocument OnDocument;
    TOnDocuments OnDocuments;
    TOnDeletedDocument OnDocumentDeleted;
    TOnBeginReadTransaction OnBeginReadTransaction;
    TOnCommitWriteTransaction OnCommitWriteTransaction;
    TOnStorage OnStorage;
    TOnStorageDeprecated OnStorageDeprecated;
    TOnStorage OnStorageUpload;
    // The record only carries this pointer and never deletes it. Among the factories, only
    // CreateStorageUpload sets it; otherwise it stays null.
    QIODevice* UpStream = nullptr;
    TOnStorage OnStorageGetAndDown;
    // Among the factories, only CreateStorageGetAndDownload sets this, together with
    // OnStorageGetAndDown and DownStream.
    TOnStorageError OnStorageError;
    QIODevice* DownStream = nullptr;
    TOnDeleteStorage OnDelStorage;
    TOnFunctionSuccess OnFunctionSuccess;
    TOnAnnotate OnAnnotate;
    TOnGeminiFetchModels OnFetchModels;
    TOnGeminiFetchModel OnFetchModelDetail;
    TOnGeminiGenContent OnGenerateContent;
    TOnGeminiCountToken OnCountToken;

    // oscFB with an assigned handler, oscUndef without one.
    static TOnSuccess Create(TOnFirebaseResp OnResp = {})
    {
        TOnSuccess r;
        // An empty handler leaves the case at oscUndef, so the response handler finds no case to
        // call, rather than oscFB with nothing assigned.
        if (OnResp) {
            r.OnSuccessCase = oscFB;
            r.OnResponse = std::move(OnResp);
        }
        return r;
    }
// Generates one factory for each case that has a single handler: it takes the handler by value and
// moves it into the named field. Unlike Create, it sets the case even when the handler passed in
// is empty. The #undef below keeps the macro from leaking out of this header.
#define HL_ON_SUCCESS_CTOR(Ctor, Case, Type, Field)                                                                    \
    static TOnSuccess Ctor(Type h)                                                                                     \
    {                                                                                                                  \
        TOnSuccess r;                                                                                                  \
        r.OnSuccessCase = Case;                                                                                        \
        r.Field = std::move(h);                                                                                        \
        return r;                                                                                                      \
    }
    // For example, CreateUser(h) returns a record whose case is oscUser and whose OnUserResponse
    // holds h, with every other handler left empty.
    HL_ON_SUCCESS_CTOR(CreateUser, oscUser, TOnUserResponse, OnUserResponse)
    HL_ON_SUCCESS_CTOR(CreateFetchProviders, oscFetchProvider, TOnFetchProviders, OnFetchProviders)
    HL_ON_SUCCESS_CTOR(CreatePasswordVerification, oscPwdVerification, TOnPasswordVerification, OnPasswordVerification)
    HL_ON_SUCCESS_CTOR(CreateGetUserData, oscGetUserData, TOnGetUserData, OnGetUserData)
    HL_ON_SUCCESS_CTOR(CreateRefreshToken, oscRefreshToken, TOnTokenRefresh, OnRefreshToken)
    HL_ON_SUCCESS_CTOR(CreateRTDBValue, oscRTDBValue, TOnRTDBValue, OnRTDBValue)
    HL_ON_SUCCESS_CTOR(CreateRTDBDelete, oscRTDBDelete, TOnRTDBDelete, OnRTDBDelete)
    HL_ON_SUCCESS_CTOR(CreateRTDBServerVariable, oscRTDBServerVariable, TOnRTDBServerVariable, OnRTDBServerVariable)
    HL_ON_SUCCESS_CTOR(CreateFirestoreDoc, oscDocument, TOnDocument, OnDocument)
    HL_ON_SUCCESS_CTOR(CreateFirestoreDocs, oscDocuments, TOnDocuments, OnDocuments)
    HL_ON_SUCCESS_CTOR(CreateFirestoreDocDelete, oscDocumentDeleted, TOnDeletedDocument, OnDocumentDeleted)
    HL_ON_SUCCESS_CTOR(
        CreateFirestoreReadTransaction, oscBeginReadTransaction, TOnBeginReadTransaction, OnBeginReadTransaction)
    HL_ON_SUCCESS_CTOR(CreateFirestoreCommitWriteTransaction, oscCommitWriteTransaction, TOnCommitWriteTransaction,
        OnCommitWriteTransaction)
    HL_ON_SUCCESS_CTOR(CreateStorage, oscStorage, TOnStorage, OnStorage)
    HL_ON_SUCCESS_CTOR(CreateStorageDeprecated, oscStorageDeprecated, TOnStorageDeprecated, OnStorageDeprecated)
    HL_ON_SUCCESS_CTOR(CreateDelStorage, oscDelStorage, TOnDeleteStorage, OnDelStorage)
    HL_ON_SUCCESS_CTOR(CreateFunctionSuccess, oscFunctionSuccess, TOnFunctionSuccess, OnFunctionSuccess)
    HL_ON_SUCCESS_CTOR(CreateVisionML, oscVisionML, TOnAnnotate, OnAnnotate)
    HL_ON_SUCCESS_CTOR(CreateGeminiFetchModelNames, oscGeminiFetchModelNames, TOnGeminiFetchModels, OnFetchModels)
    HL_ON_SUCCESS_CTOR(CreateGeminiFetchModelDetail, oscGeminiFetchModelDetail, TOnGeminiFetchModel, OnFetchModelDetail)
    HL_ON_SUCCESS_CTOR(CreateGeminiGenerateContent, oscGeminiGenContent, TOnGeminiGenContent, OnGenerateContent)
    HL_ON_SUCCESS_CTOR(CreateGeminiCountToken, oscGeminiCountToken, TOnGeminiCountToken, OnCountToken)
#undef HL_ON_SUCCESS_CTOR

    static TOnSuccess CreateStorageUpload(TOnStorage OnStorageUpload, QIODevice* UpStream)
    {
        // The upload stream pointer is stored beside its handler as it is passed in, without a
        // null check.
        TOnSuccess r;
        r.OnSuccessCase = oscStorageUpload;
        r.OnStorageUpload = std::move(OnStorageUpload);
        r.UpStream = UpStream;
        return r;
    }
    static TOnSuccess CreateStorageGetAndDownload(
        TOnStorage OnStorageGetAndDown, TOnStorageError OnStorageError, QIODevice* DownStream)
    {
        // The download record carries both the success and the error handler, along with the
        // stream that receives the data.
        TOnSuccess r;
        r.OnSuccessCase = oscStorageGetAndDown;
        r.OnStorageGetAndDown = std::move(OnStorageGetAndDown);
        r.OnStorageError = std::move(OnStorageError);
        r.DownStream = DownStream;
        return r;
    }
};

} // namespace hl
