export interface OpenAPISpecParameter {
  name: string
  in: "query" | "header" | "path" | "cookie"
  required: boolean
  description?: string
}
