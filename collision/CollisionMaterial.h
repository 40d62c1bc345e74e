// The few material facts the collision model reads, in one place, so the rest of the subsystem
// never looks inside a material.
#pragma once

class hxMaterial;
class wzDeclMatType;

int CMMaterialContents(const hxMaterial* material);
int CMMaterialSurfaceFlags(const hxMaterial* material);
// Two-sided, or asking for back sides: such polygons get a back face and no internal edges.
bool CMMaterialTwoSided(const hxMaterial* material);
const char* CMMaterialName(const hxMaterial* material);
bool CMMaterialHasTypeMap(const hxMaterial* material);
const wzDeclMatType* CMMaterialDefaultType(const hxMaterial* material);
const wzDeclMatType* CMMaterialTypeAt(const hxMaterial* material, float s, float t);
// Through the declaration manager; null when there is none.
const hxMaterial* CMFindMaterial(const char* name, bool makeDefault);
